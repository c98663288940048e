# The Z-machine's tests: its own Inform 6 programs, compiled here when the
# compiler is installed, run by the headless driver zmrun, against dfrotz
# where it is installed, and by the unit tests (tests/unit/zm_*_test.cpp).
add_executable(zmrun ${CMAKE_CURRENT_SOURCE_DIR}/zmachine/zmrun.cpp)
target_link_libraries(zmrun PRIVATE zmachine)

find_program(INFORM6 inform6)
find_program(DFROTZ dfrotz PATHS /usr/games)
set(ZSTORY_DIR ${CMAKE_BINARY_DIR}/zstories)
set(DFROTZ_OR_NOTHING)
if(DFROTZ)
    set(DFROTZ_OR_NOTHING ${DFROTZ})
else()
    message(WARNING "dfrotz not found: the Z-machine tests against it are left out")
endif()
set(ZSTORY_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/zmachine/stories)
set(INFORM_LIBRARY /usr/share/inform6/library)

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
                ${ZSTORY_SOURCE}/${source}.inf ${out}
        DEPENDS ${ZSTORY_SOURCE}/${source}.inf
        COMMENT "Compiling the test story ${name}.z${version}")
    set(ZSTORY_FILES ${ZSTORY_FILES} ${out} PARENT_SCOPE)
endfunction()

if(NOT INFORM6)
    message(WARNING "inform6 not found: the Z-machine story tests are left out (sh scripts/test.sh installs it)")
    return()
endif()

foreach(v 3 4 5 7 8)
    zstory(opcodes opcodes ${v} ECONOMY)
endforeach()
zstory(screen screen 5)
zstory(cellar cellar 5)
zstory(cellar cellar 8)
zstory(tower tower 3)
add_custom_target(zstories ALL DEPENDS ${ZSTORY_FILES})
add_dependencies(unit_tests zstories)
target_compile_definitions(unit_tests PRIVATE LANTERNIX_ZSTORIES="${ZSTORY_DIR}")

# The opcode suite checks itself: every version must pass every check.
foreach(v 3 4 5 7 8)
    add_test(NAME zmachine.opcodes_v${v}
        COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/zmachine/opcodes_test.sh $<TARGET_FILE:zmrun>
                ${ZSTORY_DIR}/opcodes.z${v} ${ZSTORY_SOURCE}/opcodes.cmd ${DFROTZ_OR_NOTHING})
    set_tests_properties(zmachine.opcodes_v${v} PROPERTIES ENVIRONMENT "${LANTERNIX_TEST_ENV}" TIMEOUT 60)
endforeach()

# Games against dfrotz: the same transcript for the same commands, and
# saves that restore in either interpreter.
if(DFROTZ)
    foreach(game cellar.z5 cellar.z8 tower.z3)
        string(REGEX REPLACE "\\..*" "" base ${game})
        add_test(NAME zmachine.transcript_${game}
            COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/zmachine/transcript_test.sh $<TARGET_FILE:zmrun> ${DFROTZ}
                    ${ZSTORY_DIR}/${game} ${ZSTORY_SOURCE}/${base}.cmd)
        add_test(NAME zmachine.quetzal_${game}
            COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/zmachine/quetzal_test.sh $<TARGET_FILE:zmrun> ${DFROTZ}
                    ${ZSTORY_DIR}/${game} ${ZSTORY_SOURCE}/${base}_part1.cmd ${ZSTORY_SOURCE}/${base}_part2.cmd)
        set_tests_properties(zmachine.transcript_${game} zmachine.quetzal_${game} PROPERTIES
            ENVIRONMENT "${LANTERNIX_TEST_ENV}" TIMEOUT 60)
    endforeach()
endif()
