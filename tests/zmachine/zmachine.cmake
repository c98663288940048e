# The Z-machine's tests: its own Inform 6 programs, compiled here when the
# compiler is installed, run by the headless driver zmrun, against dfrotz
# where it is installed, and by the unit tests (tests/unit/zm_*_test.cpp).
add_executable(zmrun ${CMAKE_CURRENT_SOURCE_DIR}/zmachine/zmrun.cpp)
target_link_libraries(zmrun PRIVATE zmachine)

include(${CMAKE_CURRENT_SOURCE_DIR}/zmachine/stories.cmake)
set(DFROTZ_OR_NOTHING)
if(DFROTZ)
    set(DFROTZ_OR_NOTHING ${DFROTZ})
else()
    message(WARNING "dfrotz not found: the Z-machine tests against it are left out")
endif()
if(NOT ZSTORIES_FOUND)
    return()
endif()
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
