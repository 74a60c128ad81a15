# Writes OUTPUT: a C++ source holding the bytes of INPUT that registers them as resource
# NAME of type TYPE of the module it is linked into. Run with cmake -P.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include \"runtime/services/resources.h\"

namespace {
const unsigned char kBytes[] = {
    ${bytes}0x00};
const pgh::TResourceRegistration kResource(pgh::HInstance(), \"${NAME}\", \"${TYPE}\", kBytes,
                                           ${size});
}  // namespace
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
