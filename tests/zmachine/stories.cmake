# The Z-machine test stories (tests/zmachine/stories/*.inf), compiled into
# build/zstories by the target zstories when inform6 is installed. Used by
# the tests and the benchmarks (either may include this first);
# ZSTORIES_FOUND says whether they are made.
find_program(INFORM6 inform6)
find_program(DFROTZ dfrotz PATHS /usr/games)
set(ZSTORY_DIR ${CMAKE_BINARY_DIR}/zstories)
set(ZSTORY_SOURCE ${CMAKE_SOURCE_DIR}/tests/zmachine/stories)
set(INFORM_LIBRARY /usr/share/inform6/library)
set(ZSTORIES_FOUND FALSE)
if(NOT INFORM6)
    message(WARNING "inform6 not found: the Z-machine story tests are left out (sh scripts/test.sh installs it)")
    return()
endif()
set(ZSTORIES_FOUND TRUE)
if(TARGET zstories)
    return()
endif()

# zstory(NAME SOURCE VERSION [ECONOMY]): SOURCE.inf compiled as NAME.zVERSION.
set(ZSTORY_FILES)
function(zstory name source version)
    set(out ${ZSTORY_DIR}/${name}.z${version})
    set(switches -w -~S -v${version})
    if(ARGN)
        list(APPEND switches -e)
    endif()
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ZSTORY_DIR}
        COMMAND ${INFORM6} -q ${switches} +include_path=${ZSTORY_SOURCE},${INFORM_LIBRARY}
                ${ZSTORY_SOURCE}/${source}.inf ${out} > /dev/null
        DEPENDS ${ZSTORY_SOURCE}/${source}.inf
        COMMENT "Compiling the test story ${name}.z${version}")
    set(ZSTORY_FILES ${ZSTORY_FILES} ${out} PARENT_SCOPE)
endfunction()

foreach(v 3 4 5 7 8)
    zstory(opcodes opcodes ${v} ECONOMY)
endforeach()
zstory(screen screen 5)
zstory(cellar cellar 5)
zstory(cellar cellar 8)
zstory(tower tower 3)
zstory(timer timer 5)
add_custom_target(zstories ALL DEPENDS ${ZSTORY_FILES})
