# Builds examples/ against an installed digest as an outside project would, and runs each
# example: the windows offscreen with --screenshot, the console program on its own database.
# -D PREFIX (where digest is installed), EXAMPLES_DIR, WORK_DIR, CXX, GENERATOR, LINK_FLAGS
# Optional -D INSTALL_FROM=<build folder>: installs that build into PREFIX first;
# -D WINDOWS=OFF: runs only the console program.
file(REMOVE_RECURSE ${WORK_DIR}/build ${WORK_DIR}/data ${WORK_DIR}/screenshots)
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed (${result}): ${ARGN}\n${output}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()
if(INSTALL_FROM)
    run(${CMAKE_COMMAND} --install ${INSTALL_FROM} --component digest --prefix ${PREFIX})
endif()
run(${CMAKE_COMMAND} -S ${EXAMPLES_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_PREFIX_PATH=${PREFIX} "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

# The sample database is made on first use in the data folder: a fresh one for each run.
set(ENV{DIGEST_DATA_DIR} ${WORK_DIR}/data)
set(ENV{QT_QPA_PLATFORM} offscreen)
file(MAKE_DIRECTORY ${WORK_DIR}/data ${WORK_DIR}/screenshots)
set(windows minimal master-detail customised)
if(DEFINED WINDOWS AND NOT WINDOWS)
    set(windows)
endif()
foreach(example IN LISTS windows)
    set(picture ${WORK_DIR}/screenshots/${example}.png)
    run(${WORK_DIR}/build/${example}/${example} --screenshot ${picture})
    if(NOT EXISTS ${picture})
        message(FATAL_ERROR "${example} saved no screenshot")
    endif()
endforeach()
run(${WORK_DIR}/build/headless/headless --color Red --style W)
if(NOT output MATCHES "46 products marked" OR NOT output MATCHES "Red +W")
    message(FATAL_ERROR "headless: unexpected output\n${output}")
endif()
# A second run finds the same products, now of style W: the update was committed.
run(${WORK_DIR}/build/headless/headless --color Red --style M)
if(NOT output MATCHES "Red +M" OR output MATCHES "Red +W")
    message(FATAL_ERROR "headless: the second update did not take\n${output}")
endif()
