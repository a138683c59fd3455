/* Stands in for the system's icacls.exe in the test's wine prefix, where icacls
   is a stub that grants nothing: records the command line the installer gave it
   and answers with the exit code the test asks for, so that both a grant and a
   refused one can be run. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main (void)
{
    const char* log = getenv ("ICACLS_STANDIN_LOG");
    const char* code = getenv ("ICACLS_STANDIN_EXIT");
    FILE* f = log != NULL ? fopen (log, "a") : NULL;
    if (f != NULL)
    {
        fprintf (f, "%s\n", GetCommandLineA());
        fclose (f);
    }
    return code != NULL ? atoi (code) : 0;
}
