# One static library plus one QML module per client/ folder. Sources are taken
# from the folder by glob so that parallel work never edits the same list.
function(elvent_client_module target uri)
  cmake_parse_arguments(ARG "" "" "DEPENDS;SINGLETONS;LIBS" ${ARGN})
  file(GLOB_RECURSE _cpp CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE _qml CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.qml ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.js)
  file(GLOB_RECURSE _res CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/resources/*)
  foreach(_s IN LISTS ARG_SINGLETONS)
    set_source_files_properties(${_s} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endforeach()
  string(REPLACE "." "/" _uri_path ${uri})
  qt_add_library(${target} STATIC)
  qt_add_qml_module(${target}
    URI ${uri}
    VERSION 1.0
    RESOURCE_PREFIX /
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${_uri_path}
    SOURCES ${_cpp}
    QML_FILES ${_qml}
    RESOURCES ${_res}
    NO_PLUGIN_OPTIONAL
    DEPENDENCIES QtQuick ${ARG_DEPENDS})
  # Every folder holding headers is on the include path: the generated QML
  # type registrations include headers by their bare file name.
  set(_dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(_f IN LISTS _cpp)
    if(_f MATCHES "\\.h$")
      get_filename_component(_d ${_f} DIRECTORY)
      list(APPEND _dirs ${_d})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _dirs)
  target_include_directories(${target} PUBLIC ${_dirs} ${CMAKE_SOURCE_DIR}/client)
  target_link_libraries(${target} PUBLIC
    Qt6::Core Qt6::Gui Qt6::Network Qt6::Qml Qt6::Quick Qt6::QuickControls2 Qt6::Svg
    Qt6::WebSockets Qt6::Sql Qt6::DBus
    QCoro6::Core QCoro6::Network QCoro6::WebSockets QCoro6::Qml ${ARG_LIBS})
endfunction()
