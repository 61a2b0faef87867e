# A program that pings finds the echo helper beside its own executable: a test or a
# benchmark built elsewhere gets a link to it in its folder.
function(tw_beside_echo_helper target)
    add_dependencies(${target} tarnwell-watch-echo)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E create_symlink "$<TARGET_FILE:tarnwell-watch-echo>"
                "$<TARGET_FILE_DIR:${target}>/tarnwell-watch-echo"
        VERBATIM)
endfunction()
