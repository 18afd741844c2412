# Node.js for the build steps that run it. Where the machine's own is older
# than the web dependencies accept, the commands fetch one into scripts/node;
# a build of this tree uses that one ahead of the PATH, also when started by
# hand or by cpack, and so do the scripts npm starts (tsc, vite).
file(GLOB PM_NODE_DIRS LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/scripts/node/node_modules/node-linux-*/bin)
find_program(NODE node HINTS ${PM_NODE_DIRS} REQUIRED)
find_program(NPM npm REQUIRED)
get_filename_component(PM_NODE_BIN ${NODE} DIRECTORY)
set(PM_NPM sh -c "PATH=\"$0:$PATH\" exec \"$@\"" ${PM_NODE_BIN} ${NPM})
