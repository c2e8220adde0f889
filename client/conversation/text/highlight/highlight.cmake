# The highlight.js bundle run by HighlightEngine, built from the pinned npm
# packages (package.json) by tools/highlight/make-bundle.js and embedded as
# ":/highlight/highlight-bundle.js". Included by the conversation module.
find_program(ELVENT_NODE node)
set(_hl_modules ${CMAKE_SOURCE_DIR}/node_modules)
set(_hl_inputs ${_hl_modules}/highlight.js/package.json ${_hl_modules}/regexpu-core/package.json)
foreach(_f IN LISTS _hl_inputs)
  if(NOT EXISTS ${_f})
    message(FATAL_ERROR "Pinned build input missing: ${_f} (highlight.js and regexpu-core from package.json). "
                        "Run scripts/install-deps.sh, then configure again.")
  endif()
endforeach()
if(NOT ELVENT_NODE)
  message(FATAL_ERROR "node is needed to build the code colouring bundle. Run scripts/install-deps.sh.")
endif()

set(_hl_tool ${CMAKE_SOURCE_DIR}/tools/highlight)
set(_hl_dir ${CMAKE_CURRENT_BINARY_DIR}/highlight)
set(_hl_bundle ${_hl_dir}/highlight-bundle.js)
file(GLOB _hl_scripts CONFIGURE_DEPENDS ${_hl_tool}/*.js)
file(GLOB _hl_grammars CONFIGURE_DEPENDS ${_hl_modules}/highlight.js/lib/languages/*.js)
add_custom_command(
  OUTPUT ${_hl_bundle}
  COMMAND ${ELVENT_NODE} ${_hl_tool}/make-bundle.js ${_hl_modules} ${_hl_bundle}
  DEPENDS ${_hl_scripts} ${_hl_inputs} ${_hl_modules}/highlight.js/lib/core.js ${_hl_grammars}
  COMMENT "Bundling highlight.js for the code colouring engine"
  VERBATIM)
qt_add_resources(elvent_conversation "elvent_highlight" PREFIX /highlight BASE ${_hl_dir} FILES ${_hl_bundle})
