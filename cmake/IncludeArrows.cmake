# The check that every #include "..." runs along an arrow of the graph. add_include_arrows_test(
# <target>...) takes the targets of the graph, each with its path prefixes in the variable
# sources_of_<target>, follows each target's links to the others, and writes for every prefix the
# prefixes its files may include: its own target's and those of every target it reaches. The test
# include_arrows then runs scripts/check-includes over the tree with those rules.

function(add_include_arrows_test)
  set(graph ${ARGN})
  set(rules "")
  foreach(target IN LISTS graph)
    set(reached ${target})
    set(pending ${target})
    while(pending)
      list(POP_FRONT pending current)
      get_target_property(links ${current} LINK_LIBRARIES)
      get_target_property(interface_links ${current} INTERFACE_LINK_LIBRARIES)
      foreach(link IN LISTS links interface_links)
        if(link IN_LIST graph AND NOT link IN_LIST reached)
          list(APPEND reached ${link})
          list(APPEND pending ${link})
        endif()
      endforeach()
    endwhile()
    set(allowed "")
    foreach(reached_target IN LISTS reached)
      list(APPEND allowed ${sources_of_${reached_target}})
    endforeach()
    list(JOIN allowed " " allowed)
    foreach(prefix IN LISTS sources_of_${target})
      string(APPEND rules "${prefix} ${allowed}\n")
    endforeach()
  endforeach()
  set(rules_file "${CMAKE_BINARY_DIR}/include_arrows.txt")
  file(WRITE "${rules_file}" "${rules}")
  add_test(NAME include_arrows
    COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/check-includes" "${rules_file}" "${CMAKE_SOURCE_DIR}")
endfunction()
