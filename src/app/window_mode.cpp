/*
 * Hands the viewer its option parser, summary printer and menu builder.
 */
#include "app/window_mode.h"

#include "app/options.h"
#include "viewer/menus.h"
#include "viewer/viewer.h"

int runWindowMode(int argc, char** argv) {
    return runInteractive(argc, argv, CommandLine{parseOptions, printWindowOptions}, buildMenus);
}
