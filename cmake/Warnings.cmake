# Warnings for every target of ours; TW_WERROR turns them into errors (on in CI).
option(TW_WERROR "Treat warnings as errors" OFF)

function(tw_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wold-style-cast
                                             -Wnon-virtual-dtor -Wshadow)
    if(TW_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
