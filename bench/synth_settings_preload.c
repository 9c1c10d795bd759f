/* Measuring aid: synthesizer settings from the environment, for a program
 * that makes its FluidSynth synthesizer itself.
 *
 *   gcc -shared -fPIC -O2 -o /tmp/synth_settings.so bench/synth_settings_preload.c -ldl
 *   LD_PRELOAD=/tmp/synth_settings.so SYNTH_SETTINGS="synth.reverb.active=0 synth.sample-rate=22050" tinplate
 *
 * Each NAME=VALUE (apart by spaces or commas) is applied to the settings just before the synthesizer is
 * made from them (after the program's own), so the program runs unchanged
 * with other settings. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fluidsynth.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

fluid_synth_t* new_fluid_synth(fluid_settings_t* settings) {
    static fluid_synth_t* (*real)(fluid_settings_t*) = NULL;
    if (!real) real = (fluid_synth_t * (*)(fluid_settings_t*)) dlsym(RTLD_NEXT, "new_fluid_synth");
    const char* list = getenv("SYNTH_SETTINGS");
    if (list) {
        char* copy = strdup(list);
        for (char* word = strtok(copy, " ,"); word; word = strtok(NULL, " ,")) {
            char* value = strchr(word, '=');
            if (!value) continue;
            *value++ = '\0';
            switch (fluid_settings_get_type(settings, word)) {
                case FLUID_NUM_TYPE: fluid_settings_setnum(settings, word, atof(value)); break;
                case FLUID_INT_TYPE: fluid_settings_setint(settings, word, atoi(value)); break;
                case FLUID_STR_TYPE: fluid_settings_setstr(settings, word, value); break;
                default: fprintf(stderr, "synth_settings: no setting %s\n", word); break;
            }
        }
        free(copy);
    }
    return real(settings);
}
