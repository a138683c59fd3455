// Prints the per-user settings file the plug-in writes, for the HOME it runs with,
// so that the install test plants the user's settings exactly there.
#include "state/PreferenceManager.h"

#include <cstdio>

int main()
{
    std::printf ("%s\n", quillwort::PreferenceManager::getStorageOptions().getDefaultFile().getFullPathName().toRawUTF8());
    return 0;
}
