# Makes the Debian packages of a build, unpacks them into a scratch root the way dpkg installs
# them (the machine's own / is left alone), checks what they declare and hold, runs a tool from
# there and builds examples/ against the unpacked files.
# -D BUILD_DIR, CPACK, EXAMPLES_DIR, WORK_DIR, CXX, GENERATOR, LINK_FLAGS
file(REMOVE_RECURSE ${WORK_DIR})
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
        ERROR_VARIABLE output WORKING_DIRECTORY ${BUILD_DIR})
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed (${result}): ${ARGN}\n${output}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

run(${CPACK} -G DEB -B ${WORK_DIR}/packages)
set(root ${WORK_DIR}/root)
foreach(package libdigest-dev digest-tools)
    file(GLOB deb ${WORK_DIR}/packages/${package}_*.deb)
    if(NOT deb)
        message(FATAL_ERROR "cpack made no ${package} package")
    endif()
    # Every package it depends on is a real package, installed here by the setup script.
    run(dpkg-deb --field ${deb} Depends)
    string(STRIP "${output}" depends)
    if(depends STREQUAL "")
        message(FATAL_ERROR "${package} declares no dependencies")
    endif()
    string(REGEX REPLACE "\\([^)]*\\)" "" names "${depends}")
    string(REGEX REPLACE "[ \n]" "" names "${names}")
    string(REPLACE "," ";" names "${names}")
    foreach(name IN LISTS names)
        string(REGEX REPLACE "\\|.*" "" name "${name}")
        run(dpkg-query -W -f=\${Status} ${name})
        if(NOT output MATCHES "install ok installed")
            message(FATAL_ERROR "${package} depends on ${name}, which is not installed")
        endif()
    endforeach()
    run(dpkg-deb -x ${deb} ${root})
    message(STATUS "${package}: Depends: ${depends}")
endforeach()

foreach(file bin/digest-sqlcmd bin/digest-server bin/digest-demo lib/digest/digest_sqlite.so
        lib/cmake/Digest/DigestConfig.cmake include/digest/DigestVersion.h
        include/digest/dictionary/SimpleDigestR.h)
    if(NOT EXISTS ${root}/usr/${file})
        message(FATAL_ERROR "the packages hold no /usr/${file}")
    endif()
endforeach()

# A tool from the package opens the sample database.
set(ENV{DIGEST_DATA_DIR} ${WORK_DIR}/data)
file(MAKE_DIRECTORY ${WORK_DIR}/data)
run(${root}/usr/bin/digest-sqlcmd -d AdventureWorks -h -1 -W
    -Q "select count(*) from Production.Product")
if(NOT output MATCHES "504")
    message(FATAL_ERROR "digest-sqlcmd from the package: ${output}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -D PREFIX=${root}/usr -D EXAMPLES_DIR=${EXAMPLES_DIR}
    -D WORK_DIR=${WORK_DIR}/examples -D CXX=${CXX} -D GENERATOR=${GENERATOR}
    -D LINK_FLAGS=${LINK_FLAGS} -D WINDOWS=OFF
    -P ${CMAKE_CURRENT_LIST_DIR}/BuildExamples.cmake RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "examples against the packages failed")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
