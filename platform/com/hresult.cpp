/*
 * Renders a result code as hexadecimal text, followed by a short English description when Describe
 * knows the code.
 */
#include "platform/com/hresult.h"

#include <cstdio>

namespace pgh {

namespace {
// Returns null for any code not listed, including some defined in hresult.h such as E_HANDLE,
// SELFREG_E_CLASS and DISP_E_UNKNOWNINTERFACE; HResultText then shows the number alone.
const char* Describe(HRESULT hr) {
    switch (hr) {
        // Success codes are listed as well, so HResultText(S_FALSE) reads "0x00000001 (success
        // (false))".
        case S_OK:
            return "success";
        case S_FALSE:
            return "success (false)";
        case E_NOTIMPL:
            return "not implemented";
        case E_NOINTERFACE:
            return "interface not supported";
        case E_POINTER:
            return "invalid pointer";
        case E_ABORT:
            return "operation aborted";
        case E_FAIL:
            return "unspecified failure";
        case E_UNEXPECTED:
            return "catastrophic failure";
        case E_ACCESSDENIED:
            return "access denied";
        case E_OUTOFMEMORY:
            return "out of memory";
        case E_INVALIDARG:
            return "invalid argument";
        case CLASS_E_NOAGGREGATION:
            return "class does not support aggregation";
        case CLASS_E_CLASSNOTAVAILABLE:
            return "class not available from this module";
        case REGDB_E_CLASSNOTREG:
            return "class not registered";
        case REGDB_E_READREGDB:
            return "could not read the class registration";
        case REGDB_E_WRITEREGDB:
            return "could not write the class registration";
        case MK_E_UNAVAILABLE:
            return "operation unavailable";
        case CO_E_CLASSSTRING:
            return "invalid class string";
        case CO_E_DLLNOTFOUND:
            return "module not found";
        case CO_E_ERRORINDLL:
            return "module has no class entry point";
        case CO_E_SERVER_EXEC_FAILURE:
            return "server execution failed";
        case DISP_E_MEMBERNOTFOUND:
            return "member not found";
        case DISP_E_PARAMNOTFOUND:
            return "parameter not found";
        case DISP_E_TYPEMISMATCH:
            return "type mismatch";
        case DISP_E_UNKNOWNNAME:
            return "unknown name";
        case DISP_E_BADVARTYPE:
            return "bad variable type";
        case DISP_E_EXCEPTION:
            return "exception occurred";
        case DISP_E_OVERFLOW:
            return "overflow";
        case DISP_E_BADINDEX:
            return "invalid index";
        case DISP_E_ARRAYISLOCKED:
            return "array is locked";
        case DISP_E_BADPARAMCOUNT:
            return "invalid number of parameters";
        case RPC_E_DISCONNECTED:
            return "the object has disconnected from its clients";
        case RPC_E_SERVERFAULT:
            return "the server threw an exception";
        case RPC_E_TIMEOUT:
            return "the call timed out";
        case RPC_E_SERVER_UNAVAILABLE:
            return "the server is unavailable";
        default:
            // The strings returned above are literals, so the pointer stays valid for the life of
            // the program.
            return nullptr;
    }
}
}  // namespace

std::string HResultText(HRESULT hr) {
    // The text "0x", eight hexadecimal digits and the terminating null need 11 bytes, which fits
    // in 16.
    char buf[16];
    // The cast to unsigned prints a failure code in its usual form: E_FAIL, stored as -2147467259,
    // prints as 0x80004005 rather than as a signed number.
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    const char* what = Describe(hr);
    // For example, E_INVALIDARG gives "0x80070057 (invalid argument)" and E_HANDLE gives just
    // "0x80070006".
    return what ? std::string(buf) + " (" + what + ")" : std::string(buf);
}

}  // namespace pgh
