# The table of embedded resources, talq_embedded: every file registered with
# talq_add_resource() (global TALQ_RESOURCE_FILES, "<number>=<file>") linked in with .incbin.
# Programs link talq_embedded; host tools that must not depend on generated content link
# talq_no_resources instead.
set(asm ${PROJECT_BINARY_DIR}/resources/EmbeddedResources.S)
set(table ${PROJECT_BINARY_DIR}/resources/EmbeddedTable.cpp)

get_property(entries GLOBAL PROPERTY TALQ_RESOURCE_FILES)
get_property(producers GLOBAL PROPERTY TALQ_RESOURCE_DEPENDS)
list(SORT entries COMPARE NATURAL)

set(asm_text "    .section .rodata\n")
set(decls "")
set(rows "")
set(files "")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^([0-9]+)=(.*)$" _ "${entry}")
  set(id ${CMAKE_MATCH_1})
  set(file ${CMAKE_MATCH_2})
  list(APPEND files ${file})
  string(APPEND asm_text
    "    .balign 16\n    .global talq_res_${id}\ntalq_res_${id}:\n    .incbin \"${file}\"\n"
    "    .global talq_res_${id}_end\ntalq_res_${id}_end:\n    .byte 0\n")
  string(APPEND decls "extern \"C\" const unsigned char talq_res_${id}[], talq_res_${id}_end[];\n")
  string(APPEND rows "    {${id}, talq_res_${id}, talq_res_${id}_end},\n")
endforeach()
string(APPEND asm_text "    .section .note.GNU-stack,\"\",@progbits\n")
if(rows STREQUAL "")
  set(rows "    {0, nullptr, nullptr},\n")
endif()

file(GENERATE OUTPUT ${asm} CONTENT "${asm_text}")
file(GENERATE OUTPUT ${table} CONTENT "// Generated: resource number to embedded bytes.
#include \"resources/Resources.h\"
${decls}
namespace talq {
const EmbeddedResource embeddedResources[] = {
${rows}};
const std::size_t embeddedResourceCount = sizeof(embeddedResources) / sizeof(embeddedResources[0]);
}
")

add_library(talq_embedded OBJECT ${asm} ${table})
target_include_directories(talq_embedded PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(talq_embedded PUBLIC talq_resources)
set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS "${files}")
if(producers)
  add_dependencies(talq_embedded ${producers})
endif()

add_executable(talq_resources_tests ${CMAKE_CURRENT_LIST_DIR}/Resources_test.cpp)
target_link_libraries(talq_resources_tests PRIVATE talq_embedded GTest::gtest GTest::gtest_main)
gtest_discover_tests(talq_resources_tests DISCOVERY_TIMEOUT 60)
