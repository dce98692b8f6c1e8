# Run at the end of a stripped install: removes the .comment and .note
# sections, which only name the compiler, from every ELF file installed
# before, as Debian's own packages leave their binaries. `strip` alone keeps
# them: the C runtime's start files bring a .comment of their own.
# ICONDECK_STRIP is the build's strip program.
if(NOT CMAKE_INSTALL_DO_STRIP)
    return()
endif()
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    set(path "$ENV{DESTDIR}${file}")
    if(IS_SYMLINK "${path}" OR NOT EXISTS "${path}")
        continue()
    endif()
    file(READ "${path}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        execute_process(COMMAND "${ICONDECK_STRIP}" --remove-section=.comment
                                --remove-section=.note "${path}"
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "strip of ${path} failed: ${status}")
        endif()
    endif()
endforeach()
