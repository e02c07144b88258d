# Writes THIRD-PARTY-NOTICES from the page build's record of the npm packages it bundled and
# the libraries declared with velarto_bundled_library (third_party_notices.cmake).
# Run with -DPAGE -DLIBRARIES -DPRODUCT -DOUT.
include("${LIBRARIES}")
file(READ "${PAGE}" page)

string(REPEAT "=" 80 rule)
string(REPEAT "-" 80 thin)
set(contents "")
set(entries "")

function(add_entry name version license homepage use)
  string(APPEND contents "  ${name} ${version} (${license})\n")
  string(APPEND entries "\n${rule}\n${name} ${version}\nLicense: ${license}\n")
  if(homepage)
    string(APPEND entries "Homepage: ${homepage}\n")
  endif()
  string(APPEND entries "Used in: ${use}\n")
  set(contents "${contents}" PARENT_SCOPE)
  set(entries "${entries}" PARENT_SCOPE)
endfunction()

function(add_text file text)
  string(STRIP "${text}" text)
  string(APPEND entries "${thin}\n${file}:\n\n${text}\n")
  set(entries "${entries}" PARENT_SCOPE)
endfunction()

set(USE_script "the page's script")
set(USE_style "the page's style sheet")
set(USE_file "files the page loads (fonts)")

string(JSON package_count LENGTH "${page}" packages)
if(package_count EQUAL 0)
  message(FATAL_ERROR "${PAGE} lists no npm package: the page build did not record what it bundled")
endif()
math(EXPR last "${package_count} - 1")
foreach(i RANGE ${last})
  foreach(field name version license homepage)
    string(JSON ${field} GET "${page}" packages ${i} ${field})
  endforeach()
  string(JSON kinds LENGTH "${page}" packages ${i} bundledAs)
  set(uses "")
  math(EXPR last_kind "${kinds} - 1")
  foreach(k RANGE ${last_kind})
    string(JSON kind GET "${page}" packages ${i} bundledAs ${k})
    list(APPEND uses "${USE_${kind}}")
  endforeach()
  list(JOIN uses ", " use)
  add_entry("${name}" "${version}" "${license}" "${homepage}" "${use}")
  string(JSON file_count LENGTH "${page}" packages ${i} files)
  math(EXPR last_file "${file_count} - 1")
  foreach(f RANGE ${last_file})
    string(JSON file GET "${page}" packages ${i} files ${f} name)
    string(JSON text GET "${page}" packages ${i} files ${f} text)
    add_text("${file}" "${text}")
  endforeach()
endforeach()

foreach(index IN LISTS LIBRARIES)
  add_entry("${LIBRARY_${index}_NAME}" "${LIBRARY_${index}_VERSION}" "${LIBRARY_${index}_LICENSE}"
            "${LIBRARY_${index}_HOMEPAGE}" "${LIBRARY_${index}_USE}")
  foreach(path IN LISTS LIBRARY_${index}_TEXTS)
    file(READ "${path}" text)
    get_filename_component(file "${path}" NAME)
    add_text("${file}" "${text}")
  endforeach()
endforeach()

file(WRITE "${OUT}.new"
  "${PRODUCT}: third-party notices\n"
  "${PRODUCT}: avisos de terceiros\n\n"
  "${PRODUCT} includes the software below, made by others. Each entry gives its version, its\n"
  "licence, where the program uses it and the licence texts it is distributed under.\n\n"
  "O Velarto Hub inclui os programas abaixo, feitos por terceiros. Cada item traz a versão, a\n"
  "licença, onde o programa o usa e os textos da licença sob a qual é distribuído.\n\n"
  "Contents / Conteúdo:\n${contents}${entries}")
file(RENAME "${OUT}.new" "${OUT}")
