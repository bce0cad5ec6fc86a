function(zolv_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter
        -Wno-dangling-pointer -Wno-cpp -Wno-deprecated-declarations)
endfunction()
