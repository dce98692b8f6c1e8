# Who maintains the package, read from the environment when it is packed or
# installed, as Debian's own tools read it: DEBFULLNAME is the name, DEBEMAIL
# the address, or "Full Name <address>" with the name in it (DEBFULLNAME,
# when set, still wins). Without an address, the placeholder: the project has
# no mail domain of its own, so it names the reserved top-level domain
# "invalid", which no mail can reach.
set(ICONDECK_PLACEHOLDER_MAINTAINER "icondeck developers <icondeck@invalid>")

# icondeck_maintainer(OUT): "Name <address>" in OUT.
function(icondeck_maintainer out)
    set(name "$ENV{DEBFULLNAME}")
    set(address "$ENV{DEBEMAIL}")
    if(address MATCHES "^(.*)<([^<>]*)>[ \t]*$")
        if(name STREQUAL "")
            set(name "${CMAKE_MATCH_1}")
        endif()
        set(address "${CMAKE_MATCH_2}")
    endif()
    string(STRIP "${name}" name)
    string(STRIP "${address}" address)
    if(address STREQUAL "")
        set(maintainer "${ICONDECK_PLACEHOLDER_MAINTAINER}")
    else()
        if(name STREQUAL "")
            string(REGEX REPLACE " <.*" "" name "${ICONDECK_PLACEHOLDER_MAINTAINER}")
        endif()
        set(maintainer "${name} <${address}>")
    endif()
    set(${out} "${maintainer}" PARENT_SCOPE)
endfunction()
