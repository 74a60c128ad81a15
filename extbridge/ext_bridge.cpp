/*
 * Reads the hand-over file in the private temporary folder, checks it and the page file it names,
 * and loads that page. It then deletes both files and passes the page text, address and title to
 * the import server's dialog over COM automation. Each failed check returns its TBridgeResult at
 * once. Files are deleted only after the page has been read, so earlier failures leave both files
 * in place. JoinLinesCrLf normalises the line ends before the text is passed on.
 */
#include "extbridge/ext_bridge.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "extbridge/hand_over.h"
#include "impexp/imp_exp_mgr_server.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/text/code_page.h"

namespace pgh::extbridge {

// Example: "a\r\nb\nc" gives "a\r\nb\r\nc\r\n", and "a\n" gives "a\r\n" with no extra empty line.
// "\r\r\n" gives two empty lines, and "" gives "".
std::string JoinLinesCrLf(const std::string& Bytes) {
    std::string out;
    out.reserve(Bytes.size() + Bytes.size() / 16);
    std::size_t i = 0;
    while (i < Bytes.size()) {
        const std::size_t end = Bytes.find_first_of("\r\n", i);
        if (end == std::string::npos) {
            out.append(Bytes, i, std::string::npos);
            out += "\r\n";
            break;
        }
        out.append(Bytes, i, end - i);
        out += "\r\n";
        // CR LF is consumed as one break; a lone CR or a lone LF counts as one break each.
        i = end + (Bytes[end] == '\r' && end + 1 < Bytes.size() && Bytes[end + 1] == '\n' ? 2 : 1);
    }
    return out;
}

TBridgeResult RunExtensionBridge(const std::string& Folder) {
    if (Folder.empty()) return TBridgeResult::NoHandOver;
    // Only one trailing "/" is removed, so the folder compares equal in IsDirectlyInside.
    const std::string dir = Folder.back() == '/' ? Folder.substr(0, Folder.size() - 1) : Folder;
    const std::string hand_over = dir + "/" + kHandOverFileName;
    if (::access(hand_over.c_str(), F_OK) != 0) return TBridgeResult::NoHandOver;
    if (!IsOwnPrivateFile(hand_over)) return TBridgeResult::Refused;

    const std::optional<THandOver> v = ReadHandOver(hand_over);
    if (!v || v->Url.empty() || v->File.empty()) return TBridgeResult::Incomplete;
    // The page file is read and deleted only when it lies in the private folder: File could
    // otherwise name any file of the user.
    if (!IsDirectlyInside(v->File, dir)) return TBridgeResult::Refused;
    // A missing page file reports Unreadable, while one that exists but fails the ownership test
    // reports Refused.
    if (::access(v->File.c_str(), F_OK) != 0) return TBridgeResult::Unreadable;
    if (!IsOwnPrivateFile(v->File)) return TBridgeResult::Refused;

    std::ifstream in(v->File, std::ios::binary);
    if (!in) return TBridgeResult::Unreadable;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Only a read error counts; an empty page file reads as an empty text and later ends as Blank.
    if (in.bad()) return TBridgeResult::Unreadable;
    in.close();
    const std::string html = JoinLinesCrLf(bytes.str());

    ::unlink(hand_over.c_str());
    ::unlink(v->File.c_str());
    // Checked after deletion, so a blank page still consumes both files.
    if (html.find_first_not_of(" \t\r\n") == std::string::npos) return TBridgeResult::Blank;

    try {
        ComPtr<IDispatch> server = CreateAutomationObject(kPghImpExpMgrProgId);
        InvokeByName(server.Get(), "ShowImportArticleDialog",
                     {Variant(), Variant(false), Variant(SystemToUtf16(html)),
                      Variant(SystemToUtf16(v->Url)), Variant(SystemToUtf16(v->Title))});
    } catch (...) {
        // Creation and invocation errors alike end here; by now both files are already deleted.
        return TBridgeResult::DialogFailed;
    }
    return TBridgeResult::Shown;
}

}  // namespace pgh::extbridge
