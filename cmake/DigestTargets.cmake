# Compile settings shared by every target of the project.
add_library(digest_options INTERFACE)
target_compile_options(digest_options INTERFACE -Wall -Wextra -Wpedantic)
if(DIGEST_WERROR)
    target_compile_options(digest_options INTERFACE -Werror)
endif()
if(DIGEST_SANITIZE)
    target_compile_options(digest_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(digest_options INTERFACE -fsanitize=address,undefined)
endif()
target_compile_definitions(digest_options INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
install(TARGETS digest_options EXPORT DigestTargets)

# digest_add_library(name folder sources...): a library of src/<folder>, exported as Digest::<alias>.
function(digest_add_library name alias)
    add_library(${name} ${ARGN})
    add_library(Digest::${alias} ALIAS ${name})
    set_target_properties(${name} PROPERTIES EXPORT_NAME ${alias})
    target_include_directories(${name} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/digest>)
    target_link_libraries(${name} PRIVATE digest_options)
endfunction()
