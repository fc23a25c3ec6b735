# One warning set for every target of the project.
function(pembit_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
  if(PEMBIT_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
