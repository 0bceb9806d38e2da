# Runs inside the install step (cmake --install, cpack): writes the files that name absolute
# installed paths, with the prefix of this install, and installs the desktop icons by their size.

function(vividura_installed_path out relative)
  if(IS_ABSOLUTE "${relative}")
    set(${out} "${relative}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${relative}" PARENT_SCOPE)
  endif()
endfunction()

# A value for a single-quoted shell word: every ' becomes '\''.
function(vividura_shell_quote out value)
  string(REPLACE "'" "'\\''" quoted "${value}")
  set(${out} "${quoted}" PARENT_SCOPE)
endfunction()

vividura_installed_path(_bindir "${VIVIDURA_BINDIR}")
vividura_installed_path(_libexec "${VIVIDURA_LIBEXEC_SUBDIR}")
vividura_installed_path(_share "${VIVIDURA_SHARE_SUBDIR}")
vividura_installed_path(_doc "${VIVIDURA_DOC_SUBDIR}")
vividura_installed_path(_datadir "${VIVIDURA_DATADIR}")

vividura_shell_quote(VIVIDURA_GAME_EXECUTABLE "${_libexec}/vividura")
vividura_shell_quote(VIVIDURA_INSTALLED_DATA "${_share}/data")
vividura_shell_quote(VIVIDURA_DEFAULT_CONFIG "${_share}/config.ini")
# One staging folder per prefix, so that installs to different prefixes cannot mix their files.
string(MD5 _prefix_key "${CMAKE_INSTALL_PREFIX}")
set(VIVIDURA_STAGE_DIR "${VIVIDURA_STAGE_DIR}/${_prefix_key}")
file(MAKE_DIRECTORY "${VIVIDURA_STAGE_DIR}")
configure_file("${VIVIDURA_PACKAGING_DIR}/vividura.in" "${VIVIDURA_STAGE_DIR}/vividura" @ONLY)
file(INSTALL "${VIVIDURA_STAGE_DIR}/vividura" DESTINATION "${_bindir}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(VIVIDURA_WITH_SERVER)
  # A double-quoted systemd word: \ and " escaped, % and $ doubled (specifiers, variables).
  set(_command "${_bindir}/vividura-server")
  string(REPLACE "\\" "\\\\" _command "${_command}")
  string(REPLACE "\"" "\\\"" _command "${_command}")
  string(REPLACE "%" "%%" _command "${_command}")
  string(REPLACE "$" "$$" _command "${_command}")
  set(VIVIDURA_SERVER_COMMAND "\"${_command}\"")
  set(VIVIDURA_UNIT_EXAMPLE_PATH "${_doc}/examples/vividura-server.service")
  configure_file("${VIVIDURA_PACKAGING_DIR}/vividura-server.service.in" "${VIVIDURA_STAGE_DIR}/vividura-server.service"
                 @ONLY)
  file(INSTALL "${VIVIDURA_STAGE_DIR}/vividura-server.service" DESTINATION "${_doc}/examples")
endif()

# Icons: every PNG the generator drew into icons/ beside data/, placed by the width in its header.
file(GLOB _icons "${VIVIDURA_GAME_DIR}/icons/*.png")
if(NOT _icons)
  message(FATAL_ERROR "No desktop icons in ${VIVIDURA_GAME_DIR}/icons: build the gamedata target first")
endif()
foreach(_icon IN LISTS _icons)
  file(READ "${_icon}" _header LIMIT 24 HEX)
  string(SUBSTRING "${_header}" 0 16 _signature)
  string(SUBSTRING "${_header}" 32 8 _width_hex)
  string(SUBSTRING "${_header}" 40 8 _height_hex)
  math(EXPR _width "0x${_width_hex}")
  math(EXPR _height "0x${_height_hex}")
  if(NOT _signature STREQUAL "89504e470d0a1a0a" OR NOT _width EQUAL _height)
    message(FATAL_ERROR "Not a square PNG icon: ${_icon}")
  endif()
  file(INSTALL "${_icon}" DESTINATION "${_datadir}/icons/hicolor/${_width}x${_width}/apps" RENAME vividura.png)
endforeach()
