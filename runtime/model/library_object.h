#pragma once
// TLibraryObject<I>: the base of every object that belongs to a library (categories, articles,
// attachments, the collections). It keeps a plain pointer to its library, valid for as long as
// the object lives (model_object.h), and holds a counted reference to it while anyone outside
// the library's tree holds the object.

#include <string>
#include <string_view>

#include "platform/com/error_info.h"
#include "runtime/model/library.h"
#include "runtime/model/model_object.h"

namespace pgh {

template <class I>
class TLibraryObject : public TModelObject<I> {
  protected:
    explicit TLibraryObject(TPghLibrary* Library) : library_(Library) {}

    TPghLibrary* Lib() const { return library_; }
    IPghDataProviderServer* Service() const { return library_->Service(); }

    // Asked for IPghLibrary, an object of the library answers with its library.
    HRESULT QueryOtherInterface(REFIID iid, void** out) override {
        if (iid == IPghLibrary::kIid) return library_->QueryInterface(iid, out);
        return E_NOINTERFACE;
    }
    void OnReferenced() override { hold_ = ComPtr<IPghLibrary>(library_); }
    void OnUnreferenced() override {
        ComPtr<IPghLibrary> last = std::move(hold_);
        // Releasing `last` may free the library and this object with it.
    }

  private:
    TPghLibrary* library_;
    ComPtr<IPghLibrary> hold_;  // set while the object has outside references
};

// Small conversions shared by the library's objects.
inline std::u16string WideOf(BSTR Text) {
    return std::u16string(BstrView(Text));
}
inline Bstr BstrOf(std::u16string_view Text) {
    return Bstr(Text);
}
// A text field's new value: `record.Field = ReplacedText(record.Field, text)` (the fields of the
// packed records cannot be bound to references).
inline BSTR ReplacedText(BSTR Old, std::u16string_view Text) {
    BSTR fresh = BstrFromWide(Text);
    SysFreeString(Old);
    return fresh;
}
inline bool IsTrue(VARIANT_BOOL Value) {
    return Value != VARIANT_FALSE;
}

}  // namespace pgh
