# Sources compile a few files to a unit: most of a file's compile time here goes to parsing JUCE's
# headers, which a unit parses once. A unit includes its files by their path below the source
# tree, an include root of every target, so its text (and the compiler cache's key with it) is
# the same wherever the tree is checked out. A unit holds files of one folder only.
set(MIRRA_UNIT_SIZE 6)

# Sets `out` to the units that compile the given sources (absolute paths below the source tree).
function(mirra_compile_units out)
    set(folders)
    foreach(source IN LISTS ARGN)
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
        get_filename_component(folder ${relative} DIRECTORY)
        string(MAKE_C_IDENTIFIER "${folder}" key)
        list(APPEND files_${key} ${relative})
        list(APPEND folders ${key})
    endforeach()
    list(REMOVE_DUPLICATES folders)

    set(units)
    foreach(key IN LISTS folders)
        list(SORT files_${key})
        list(LENGTH files_${key} left)
        set(text)
        set(count 0)
        set(index 0)
        foreach(relative IN LISTS files_${key})
            string(APPEND text "#include \"${relative}\"\n")
            math(EXPR count "${count} + 1")
            math(EXPR left "${left} - 1")
            if(count EQUAL MIRRA_UNIT_SIZE OR left EQUAL 0)
                # Written only when its text changes, so an unchanged unit is not rebuilt.
                set(unit ${CMAKE_BINARY_DIR}/units/${key}_${index}.cpp)
                file(CONFIGURE OUTPUT ${unit} CONTENT "${text}" @ONLY)
                # The files' own anonymous types are not in a header, whatever the compiler sees.
                set_source_files_properties(${unit} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
                list(APPEND units ${unit})
                set(text)
                set(count 0)
                math(EXPR index "${index} + 1")
            endif()
        endforeach()
    endforeach()
    set(${out} ${units} PARENT_SCOPE)
endfunction()
