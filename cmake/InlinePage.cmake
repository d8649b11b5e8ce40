# cmake -DIN=page.html -DOUT=out.html -P InlinePage.cmake
# Writes the page with the style sheets and scripts of its own folder put inline. A page whose
# parts come in one response draws without waiting for more loads from the web engine.
file(READ "${IN}" page)
get_filename_component(dir "${IN}" ABSOLUTE)
get_filename_component(dir "${dir}" DIRECTORY)

string(REGEX MATCHALL "<link rel=\"stylesheet\" href=\"[A-Za-z0-9_-]+\\.css\">" links "${page}")
string(REGEX MATCHALL "<script src=\"[A-Za-z0-9_-]+\\.js\"></script>" scripts "${page}")
foreach(tag IN LISTS links scripts)
    string(REGEX REPLACE ".*(href|src)=\"([^\"]+)\".*" "\\2" name "${tag}")
    file(READ "${dir}/${name}" body)
    string(TOLOWER "${body}" lower)
    if(name MATCHES "\\.css$")
        set(element style)
    else()
        set(element script)
    endif()
    # The text would end the element early.
    string(FIND "${lower}" "</${element}" early)
    if(NOT early EQUAL -1)
        message(FATAL_ERROR "${dir}/${name} holds </${element}: it cannot be put inline")
    endif()
    string(REPLACE "${tag}" "<${element}>\n${body}</${element}>" page "${page}")
endforeach()

if(page MATCHES "(href|src)=\"[A-Za-z0-9_-]+\\.(css|js)\"")
    message(FATAL_ERROR "${IN}: ${CMAKE_MATCH_0} is not in a form that can be put inline")
endif()
file(WRITE "${OUT}" "${page}")
