# The check that every #include "..." runs along an arrow of the graph. The root CMakeLists.txt
# names, for each folder of the tree, the targets whose sources it holds:
#   include_arrows_folder(<prefix> [<target>...] [BUILDS_ON <target>...])
# A file belongs to the longest prefix it starts with. It may include the files of the folders of
# its own targets and of every target that they link, directly or through others, read once every
# target is known. BUILDS_ON names what a folder builds on where this build makes none of its own
# targets (the fuzz targets, the programs of the Windows tests), so that its files are checked in
# every build; a folder with neither is left out of a build that makes none of its targets.
# add_include_arrows_test(), called after the last folder was added, writes the rules and adds the
# test include_arrows, which runs scripts/check-includes over every source of the tree: a file
# under no folder fails it as well.

function(include_arrows_folder prefix)
  cmake_parse_arguments(PARSE_ARGV 1 folder "" "" "BUILDS_ON")
  string(MAKE_C_IDENTIFIER "${prefix}" key)
  set_property(GLOBAL APPEND PROPERTY include_arrows_folders "${prefix}")
  set_property(GLOBAL PROPERTY include_arrows_targets_${key} ${folder_UNPARSED_ARGUMENTS})
  set_property(GLOBAL PROPERTY include_arrows_builds_on_${key} ${folder_BUILDS_ON})
endfunction()

# The target that a name in a link list stands for, or nothing for a library outside the build.
function(include_arrows_target name out)
  string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" name "${name}")
  set(target "")
  if(TARGET "${name}")
    get_target_property(aliased "${name}" ALIASED_TARGET)
    if(aliased)
      set(target ${aliased})
    else()
      set(target ${name})
    endif()
  endif()
  set(${out} ${target} PARENT_SCOPE)
endfunction()

# The targets that the given ones reach through their links, themselves included.
function(include_arrows_reach out)
  set(reached "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending name)
    include_arrows_target("${name}" current)
    if(NOT current OR current IN_LIST reached)
      continue()
    endif()
    list(APPEND reached ${current})
    get_target_property(links ${current} LINK_LIBRARIES)
    get_target_property(interface_links ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface_links)
      if(link)
        list(APPEND pending "${link}")
      endif()
    endforeach()
  endwhile()
  set(${out} ${reached} PARENT_SCOPE)
endfunction()

function(add_include_arrows_test)
  get_property(folders GLOBAL PROPERTY include_arrows_folders)
  # Each folder's own targets, as this build makes them.
  foreach(prefix IN LISTS folders)
    string(MAKE_C_IDENTIFIER "${prefix}" key)
    get_property(targets GLOBAL PROPERTY include_arrows_targets_${key})
    set(made_${key} "")
    foreach(name IN LISTS targets)
      include_arrows_target("${name}" target)
      list(APPEND made_${key} ${target})
    endforeach()
  endforeach()
  set(rules "")
  set(unchecked "")
  foreach(prefix IN LISTS folders)
    string(MAKE_C_IDENTIFIER "${prefix}" key)
    get_property(builds_on GLOBAL PROPERTY include_arrows_builds_on_${key})
    if(NOT made_${key} AND NOT builds_on)
      list(APPEND unchecked ${prefix})
      continue()
    endif()
    include_arrows_reach(reached ${made_${key}} ${builds_on})
    set(allowed ${prefix})
    foreach(other IN LISTS folders)
      string(MAKE_C_IDENTIFIER "${other}" other_key)
      foreach(target IN LISTS made_${other_key})
        if(target IN_LIST reached AND NOT other IN_LIST allowed)
          list(APPEND allowed ${other})
        endif()
      endforeach()
    endforeach()
    list(JOIN allowed " " allowed)
    string(APPEND rules "${prefix} ${allowed}\n")
  endforeach()
  # A folder that this build leaves out still owns its files, which then go unchecked.
  foreach(prefix IN LISTS unchecked)
    string(APPEND rules "${prefix} -\n")
  endforeach()
  set(rules_file "${CMAKE_BINARY_DIR}/include_arrows.txt")
  file(WRITE "${rules_file}" "${rules}")
  add_test(NAME include_arrows
    COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/check-includes" "${rules_file}" "${CMAKE_SOURCE_DIR}"
      "${CMAKE_BINARY_DIR}")
endfunction()
