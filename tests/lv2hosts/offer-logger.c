/* An LV2 plug-in that asks for nothing and writes down what the host offers when
   it instantiates it (features, and the options with their types and sizes), then
   passes audio through. scripts/lv2-host-survey.sh loads it in other programs.
   The log goes to the file named by GALLIVANT_OFFER_LOG, else to stderr. */
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Holds only pointers into buffers that the host owns. A pointer stays null until the host
   connects its port, and run() depends on that. */
typedef struct
{
    const float* in[2];
    float* out[2];
} Logger;

static const char* const knownUris[] = {
    LV2_BUF_SIZE__minBlockLength, LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__nominalBlockLength,
    LV2_BUF_SIZE__sequenceSize,   LV2_PARAMETERS__sampleRate,   "http://lv2plug.in/ns/extensions/ui#updateRate",
    LV2_ATOM__Int,                LV2_ATOM__Long,               LV2_ATOM__Float,
    LV2_ATOM__Double,
};

/* URIDs are numbers the host hands out at run time, so each known URI is mapped again and
   compared. Without a map the loop does not run and the bare number is printed. The result may
   point into `buffer`, which must outlive its use. */
static const char* nameOf (const LV2_URID_Map* map, LV2_URID urid, char* buffer)
{
    for (size_t i = 0; map != NULL && i < sizeof knownUris / sizeof knownUris[0]; ++i)
        if (map->map (map->handle, knownUris[i]) == urid)
            return knownUris[i];
    sprintf (buffer, "URID %u", urid);
    return buffer;
}

static LV2_Handle instantiate (const LV2_Descriptor* descriptor, double rate, const char* bundle, const LV2_Feature* const* features)
{
    (void) descriptor;
    (void) bundle;
    const char* path = getenv ("GALLIVANT_OFFER_LOG");
    /* Append mode lets several instantiations collect in one log. An unset variable or a file that
       cannot be opened both end at stderr. */
    FILE* log = path != NULL ? fopen (path, "a") : stderr;
    if (log == NULL)
        log = stderr;

    /* Both features are picked out before anything is printed, because the host may list them in
       any order and naming the options needs the map. */
    const LV2_URID_Map* map = NULL;
    const LV2_Options_Option* options = NULL;
    for (const LV2_Feature* const* f = features; f != NULL && *f != NULL; ++f)
    {
        if (strcmp ((*f)->URI, LV2_URID__map) == 0)
            map = (const LV2_URID_Map*) (*f)->data;
        if (strcmp ((*f)->URI, LV2_OPTIONS__options) == 0)
            options = (const LV2_Options_Option*) (*f)->data;
    }

    fprintf (log, "instantiate at %g Hz\n", rate);
    for (const LV2_Feature* const* f = features; f != NULL && *f != NULL; ++f)
        fprintf (log, "  feature %s\n", (*f)->URI);
    /* The array ends at an entry whose key is 0 and whose value is null; an entry with only one of
       them empty is still printed. */
    for (const LV2_Options_Option* o = options; o != NULL && (o->key != 0 || o->value != NULL); ++o)
    {
        /* Two buffers, because both names can be unmapped numbers in the same fprintf. */
        char keyText[32], typeText[32];
        const char* key = nameOf (map, o->key, keyText);
        const char* type = nameOf (map, o->type, typeText);
        fprintf (log, "  option %s: %s of %u bytes", key, type, o->size);
        /* Float is tested first, since the next branch prints every other four-byte value as a
           signed integer. */
        if (o->value != NULL && o->size == 4 && strstr (type, "Float") != NULL)
            fprintf (log, " = %g", *(const float*) o->value);
        else if (o->value != NULL && o->size == 4)
            fprintf (log, " = %d", *(const int32_t*) o->value);
        else if (o->value != NULL && o->size == 8)
            fprintf (log, " = %lld", (long long) *(const int64_t*) o->value);
        fprintf (log, "\n");
    }
    if (log != stderr)
        fclose (log);
    /* Zeroed memory makes all four port pointers null until connect() fills them. */
    return calloc (1, sizeof (Logger));
}

static void connect (LV2_Handle handle, uint32_t port, void* data)
{
    Logger* self = (Logger*) handle;
    /* Ports 0 and 1 are the inputs; 2 and 3 become out[0] and out[1]. Higher numbers are ignored. */
    if (port < 2)
        self->in[port] = (const float*) data;
    else if (port < 4)
        self->out[port - 2] = (float*) data;
}

static void run (LV2_Handle handle, uint32_t frames)
{
    Logger* self = (Logger*) handle;
    /* A host may connect one buffer as input and output. The audio is then already in place, and
       memcpy must not be given overlapping memory. */
    for (int c = 0; c < 2; ++c)
        if (self->in[c] != NULL && self->out[c] != NULL && self->in[c] != self->out[c])
            memcpy (self->out[c], self->in[c], frames * sizeof (float));
}

static void cleanup (LV2_Handle handle) { free (handle); }

static const LV2_Descriptor descriptor = { "https://quillwort.audio/test/offer-logger", instantiate, connect, NULL, run, NULL, cleanup, NULL };

/* Hosts count the index up until they get NULL, so this announces a single plug-in. */
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index) { return index == 0 ? &descriptor : NULL; }
