#include "state/PreferenceManager.h"

#include "parameters/Constants.h"

namespace quillwort
{
PreferenceManager::PreferenceManager() : manufacturerName (kManufacturer), productName (kProductName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = productName;
    options.filenameSuffix = ".settings";
    options.folderName = manufacturerName + "/" + productName + "/";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    applicationProperties.setStorageParameters (options);
}

PreferenceManager::~PreferenceManager() { applicationProperties.saveIfNeeded(); }

void PreferenceManager::setPreference (const juce::String& key, double value)
{
    auto* settings = applicationProperties.getUserSettings();
    if (settings == nullptr || ! settings->isValidFile())
        return;
    settings->setValue (key, value);
    settings->saveIfNeeded();
}

double PreferenceManager::getPreference (const juce::String& key, double defaultValue)
{
    auto* settings = applicationProperties.getUserSettings();
    if (settings == nullptr || ! settings->isValidFile())
        return defaultValue;
    return settings->getDoubleValue (key, defaultValue);
}
} // namespace quillwort
