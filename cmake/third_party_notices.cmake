# THIRD-PARTY-NOTICES beside the executable: the npm packages the page build says it bundled
# and the libraries linked into the executable, each with its licence texts. A library is
# declared where it is linked, so that a new one comes with its notice.

set_property(GLOBAL PROPERTY VELARTO_BUNDLED_LIBRARIES "")

# velarto_bundled_library(NAME <name> VERSION <version> LICENSE <SPDX expression>
#                         HOMEPAGE <url> USE <where the program uses it> TEXTS <file>...)
function(velarto_bundled_library)
  cmake_parse_arguments(ARG "" "NAME;VERSION;LICENSE;HOMEPAGE;USE" "TEXTS" ${ARGN})
  foreach(field NAME VERSION LICENSE USE TEXTS)
    if(NOT ARG_${field})
      message(FATAL_ERROR "velarto_bundled_library(${ARG_NAME}): ${field} is missing")
    endif()
  endforeach()
  foreach(text IN LISTS ARG_TEXTS)
    if(NOT EXISTS "${text}")
      message(FATAL_ERROR "${ARG_NAME} is linked into the executable, but its licence text ${text} is missing")
    endif()
  endforeach()
  get_property(known GLOBAL PROPERTY VELARTO_BUNDLED_LIBRARIES)
  list(LENGTH known index)
  set_property(GLOBAL APPEND PROPERTY VELARTO_BUNDLED_LIBRARIES "${index}")
  foreach(field NAME VERSION LICENSE HOMEPAGE USE TEXTS)
    set_property(GLOBAL PROPERTY VELARTO_BUNDLED_${index}_${field} "${ARG_${field}}")
  endforeach()
endfunction()

# velarto_third_party_notices(PAGE <the page build's record> OUTPUT <file>): the rule that
# writes the notices, run by every build of the executable.
function(velarto_third_party_notices)
  cmake_parse_arguments(ARG "" "PAGE;OUTPUT" "" ${ARGN})
  if(NOT EXISTS "${ARG_PAGE}")
    message(FATAL_ERROR "${ARG_PAGE} is missing: build the page first (npx vite build --config vite.config.ts)")
  endif()
  # The libraries as a script the writer includes; bracket arguments keep any text as it is.
  set(script "")
  set(texts "")
  get_property(indexes GLOBAL PROPERTY VELARTO_BUNDLED_LIBRARIES)
  foreach(index IN LISTS indexes)
    foreach(field NAME VERSION LICENSE HOMEPAGE USE TEXTS)
      get_property(value GLOBAL PROPERTY VELARTO_BUNDLED_${index}_${field})
      string(APPEND script "set(LIBRARY_${index}_${field} [==[${value}]==])\n")
    endforeach()
    get_property(library_texts GLOBAL PROPERTY VELARTO_BUNDLED_${index}_TEXTS)
    list(APPEND texts ${library_texts})
  endforeach()
  string(APPEND script "set(LIBRARIES [==[${indexes}]==])\n")
  set(libraries "${CMAKE_BINARY_DIR}/generated/bundled-libraries.cmake")
  file(GENERATE OUTPUT "${libraries}" CONTENT "${script}")
  add_custom_command(
    OUTPUT "${ARG_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" "-DPAGE=${ARG_PAGE}" "-DLIBRARIES=${libraries}"
            "-DPRODUCT=Velarto Hub ${PROJECT_VERSION}" "-DOUT=${ARG_OUTPUT}"
            -P "${CMAKE_SOURCE_DIR}/cmake/write_third_party_notices.cmake"
    DEPENDS "${ARG_PAGE}" "${libraries}" ${texts} "${CMAKE_SOURCE_DIR}/cmake/write_third_party_notices.cmake"
    VERBATIM)
  add_custom_target(third_party_notices ALL DEPENDS "${ARG_OUTPUT}")
endfunction()

# velarto_version_from_header(<variable> <header> <macro>...): "3.11.2" from the numbers the
# header defines under those names, in order (MAJOR, MINOR, PATCH).
function(velarto_version_from_header variable header)
  set(parts "")
  foreach(macro IN LISTS ARGN)
    file(STRINGS "${header}" line REGEX "^#define ${macro} +[0-9]+")
    if(NOT line)
      message(FATAL_ERROR "${header} does not define ${macro}")
    endif()
    string(REGEX REPLACE "^#define ${macro} +([0-9]+).*" "\\1" number "${line}")
    list(APPEND parts "${number}")
  endforeach()
  list(JOIN parts "." version)
  set(${variable} "${version}" PARENT_SCOPE)
endfunction()
