#pragma once
// The proxy of an object in another process: IUnknown and IDispatch only. GetIDsOfNames and
// Invoke become bus calls bounded by the transport's timeouts. An owned proxy (one made by a
// remote CreateInstance) releases the remote instance when it goes.

#include <QString>
#include <map>
#include <string>

#include "platform/com/dispatch.h"

namespace pgh::combus {

class RemoteObject final : public ComObject<IDispatch> {
  public:
    RemoteObject(QString connection, QString service, QString path, bool owned);
    ~RemoteObject() override;

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT Invoke(DISPID member, REFIID, LCID, USHORT flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* arg_error) override;

  private:
    QString connection_;  // name of our bus connection
    QString service_;     // unique name of the serving process's connection
    QString path_;
    bool owned_;
    std::map<std::u16string, DISPID> ids_;  // names already looked up
};

}  // namespace pgh::combus
