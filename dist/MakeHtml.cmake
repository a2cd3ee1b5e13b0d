# One page of the HTML manual: Markdown IN through cmark-gfm (tables on) into
# OUT, with links to other .md pages turned into links to their .html pages.
#   cmake -DCMARK=cmark-gfm -DIN=page.md -DOUT=page.html -P MakeHtml.cmake
execute_process(COMMAND ${CMARK} --extension table --extension autolink ${IN}
                OUTPUT_VARIABLE body RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmark-gfm failed on ${IN}")
endif()
string(REGEX REPLACE "href=\"([^\":#]*)\\.md([#\"])" "href=\"\\1.html\\2" body "${body}")
get_filename_component(name ${IN} NAME_WE)
if(name STREQUAL "README")
  set(title "Tovek")
else()
  set(title "Tovek: ${name}")
endif()
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(WRITE ${OUT} "<!DOCTYPE html>
<html><head><meta charset=\"utf-8\"><title>${title}</title>
<style>body{max-width:60em;margin:auto;padding:1em;font-family:sans-serif}
table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:.2em .5em}
img{max-width:100%}pre{background:#f4f4f4;padding:.5em;overflow:auto}</style>
</head><body>
${body}</body></html>
")
