/*
 * Keeps numeric preferences in a per-user XML settings file, with an all-users file behind it for
 * keys the user has not set. Reads and writes both go through getSettings(), which opens the files
 * on first use and links the two. A write goes to the user's file only, and at once.
 */
#include "state/PreferenceManager.h"

#include "parameters/Constants.h"

namespace quillwort
{
juce::PropertiesFile::Options PreferenceManager::getStorageOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = kProductName;
    options.filenameSuffix = ".settings";
    options.folderName = kManufacturer + "/" + kProductName + "/";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // setPreference() saves straight away, so its changes don't wait out this delay.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File PreferenceManager::getDefaultAllUsersFile()
{
    auto options = getStorageOptions();
    options.commonToAllUsers = true;
    return options.getDefaultFile();
}

PreferenceManager::PreferenceManager (const juce::File& allUsers)
    : manufacturerName (kManufacturer), productName (kProductName), allUsersFile (allUsers)
{
    applicationProperties.setStorageParameters (getStorageOptions());
}

PreferenceManager::~PreferenceManager()
{
    // A change whose write failed gets one more try.
    applicationProperties.saveIfNeeded();
    // The user settings hold a plain pointer to otherAllUsersSettings, so they must go first.
    applicationProperties.closeFiles();
}

juce::PropertiesFile* PreferenceManager::getSettings()
{
    auto* settings = applicationProperties.getUserSettings();

    // JUCE already falls back to the default all-users file; only a different one needs linking,
    // and only once.
    if (settings != nullptr && otherAllUsersSettings == nullptr && allUsersFile != getDefaultAllUsersFile())
    {
        auto options = getStorageOptions();
        options.commonToAllUsers = true;
        otherAllUsersSettings = std::make_unique<juce::PropertiesFile> (allUsersFile, options);
        settings->setFallbackPropertySet (otherAllUsersSettings.get());
    }

    return settings;
}

void PreferenceManager::setPreference (const juce::String& key, double value)
{
    auto* settings = getSettings();
    // A damaged settings file is never overwritten.
    if (settings == nullptr || ! settings->isValidFile())
        return;

    settings->setValue (key, value);
    settings->saveIfNeeded();
}

double PreferenceManager::getPreference (const juce::String& key, double defaultValue)
{
    auto* settings = getSettings();
    // A damaged user file yields defaultValue even where the all-users file has the key; a missing
    // file counts as valid.
    if (settings == nullptr || ! settings->isValidFile())
        return defaultValue;
    return settings->getDoubleValue (key, defaultValue);
}
} // namespace quillwort
