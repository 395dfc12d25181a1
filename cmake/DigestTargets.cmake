# Compile settings shared by every target of the project.
add_library(digest_options INTERFACE)
target_compile_options(digest_options INTERFACE -Wall -Wextra -Wpedantic)
if(DIGEST_WERROR)
    target_compile_options(digest_options INTERFACE -Werror)
endif()
if(DIGEST_SANITIZE STREQUAL "thread")
    target_compile_options(digest_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(digest_options INTERFACE -fsanitize=thread)
elseif(DIGEST_SANITIZE)
    target_compile_options(digest_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(digest_options INTERFACE -fsanitize=address,undefined)
endif()
if(DIGEST_FUZZ)
    # Coverage for libFuzzer in every library; the fuzz programs add the fuzzer's main.
    target_compile_options(digest_options INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    target_link_options(digest_options INTERFACE -fsanitize=address,undefined)
endif()
target_compile_definitions(digest_options INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

# digest_add_library(name folder sources...): a library of src/<folder>, exported as Digest::<alias>.
function(digest_add_library name alias)
    add_library(${name} ${ARGN})
    add_library(Digest::${alias} ALIAS ${name})
    set_target_properties(${name} PROPERTIES EXPORT_NAME ${alias})
    target_include_directories(${name} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/digest>)
    # Our warning and sanitizer flags are the project's business, never an application's.
    target_link_libraries(${name} PRIVATE $<BUILD_INTERFACE:digest_options>)
    target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)
endfunction()

# digest_public_headers(name headers...): the headers of the current src/<folder> that
# applications include. The library is installed and exported as Digest::<alias> with exactly
# these headers (under include/digest/<folder>), and each of them is compiled on its own in the
# header check, so none depends on what its includer happened to include first.
function(digest_public_headers name)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    set(headers)
    foreach(header IN LISTS ARGN)
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
            message(FATAL_ERROR "${name}: no public header ${folder}/${header}")
        endif()
        list(APPEND headers ${folder}/${header})
    endforeach()
    set_property(TARGET ${name} APPEND PROPERTY DIGEST_PUBLIC_HEADERS ${headers})
    set_property(GLOBAL APPEND PROPERTY DIGEST_PUBLIC_LIBRARIES ${name})
endfunction()

configure_file(${CMAKE_CURRENT_LIST_DIR}/DigestVersion.h.in
    ${PROJECT_BINARY_DIR}/include/DigestVersion.h @ONLY)
