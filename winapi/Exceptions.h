// The class library's exception hierarchy: errors carry the class library's class
// names, because messages shown to the user include them. Every layer raises them,
// so they sit at the bottom of the stand-ins; the class library re-exports them
// through SysUtils.h.
#pragma once

#include <QString>

#include <exception>

// Base of every error the program raises on purpose.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

    const QString &message() const { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }
    // The class library's name of the error's class, as shown in messages.
    virtual const char *className() const { return "Exception"; }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// Declares an error class NAME deriving from BASE whose className() is "NAME".
#define VEXA_DECLARE_EXCEPTION(NAME, BASE)                                       \
    class NAME : public BASE                                                     \
    {                                                                            \
    public:                                                                      \
        using BASE::BASE;                                                        \
        const char *className() const override { return #NAME; }                 \
    };

// The class library's error classes this program raises or reports.
VEXA_DECLARE_EXCEPTION(EConvertError, Exception)
VEXA_DECLARE_EXCEPTION(EIntfCastError, Exception)
VEXA_DECLARE_EXCEPTION(EListError, Exception)
VEXA_DECLARE_EXCEPTION(EVariantError, Exception)
VEXA_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError)
VEXA_DECLARE_EXCEPTION(EOSError, Exception)
VEXA_DECLARE_EXCEPTION(EAssertionFailed, Exception)
VEXA_DECLARE_EXCEPTION(EInvalidOperation, Exception)
VEXA_DECLARE_EXCEPTION(EInvalidPointer, Exception)
VEXA_DECLARE_EXCEPTION(ENotSupportedException, Exception)
VEXA_DECLARE_EXCEPTION(EStreamError, Exception)
VEXA_DECLARE_EXCEPTION(EFCreateError, EStreamError)
VEXA_DECLARE_EXCEPTION(EFOpenError, EStreamError)
VEXA_DECLARE_EXCEPTION(EReadError, EStreamError)
VEXA_DECLARE_EXCEPTION(EWriteError, EStreamError)
VEXA_DECLARE_EXCEPTION(EParserError, Exception)
VEXA_DECLARE_EXCEPTION(EResNotFound, Exception)
VEXA_DECLARE_EXCEPTION(EInvalidGraphic, Exception)
VEXA_DECLARE_EXCEPTION(EInvalidCast, Exception)
VEXA_DECLARE_EXCEPTION(EClassNotFound, Exception)
VEXA_DECLARE_EXCEPTION(EPropertyError, Exception)
VEXA_DECLARE_EXCEPTION(ERegistryException, Exception)
VEXA_DECLARE_EXCEPTION(EXMLDocError, Exception)
VEXA_DECLARE_EXCEPTION(EDOMParseError, Exception)
VEXA_DECLARE_EXCEPTION(EDigiSignError, Exception)
VEXA_DECLARE_EXCEPTION(EJclFileVersionInfoError, Exception)
// An INI file that cannot be written; the message names the file.
VEXA_DECLARE_EXCEPTION(EIniFileException, Exception)
