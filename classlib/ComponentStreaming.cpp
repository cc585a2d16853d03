/*
 * Writes a component as text and builds components back from such text, taking property lists,
 * types and class names from Qt's meta-object data. Writing walks the stored properties and leaves
 * out empty strings, empty lists and values equal to their class-info default. Reading passes
 * through a lexer with one token of lookahead, a recursive reader that creates objects with
 * registered factories, and a conversion that checks each value against its property's type. A
 * class must be registered before text that names it is read. Loading and designing states sit on
 * the objects themselves, and loading ends for the whole tree at once.
 */
#include "ComponentStreaming.h"

#include "AnsiCodePage.h"
#include "Graphics.h"
#include "SysUtils.h"

#include <QHash>
#include <QMetaProperty>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <limits>
#include <memory>

namespace classlib {

namespace {

// Both flags are dynamic properties, so any QObject can carry them without a common base class.
// Setting one to an invalid QVariant removes it, which is how they are cleared.
const char *const kLoadingFlag = "_vexa_csLoading";
const char *const kDesigningFlag = "_vexa_csDesigning";

// The local static is built on the first call, so registrations that run during static
// initialisation find it ready. Keys compare with case: a class name in the text must be spelled
// as registered, unlike keywords and property names.
QHash<QString, std::pair<const QMetaObject *, ComponentFactory>> &classRegistry()
{
    static QHash<QString, std::pair<const QMetaObject *, ComponentFactory>> registry;
    return registry;
}

// Looks at the declared type, not the current value, so it holds for a null pointer too. The
// writer and assign both use it to choose between entering a property and treating it as a plain
// value.
bool isSubObject(const QMetaProperty &property)
{
    return property.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

QString quoteString(const QString &value)
{
    // Printable characters go between quotes; control characters and characters the
    // code page lacks become #nnn so the text survives its 8-bit encoding.
    QString out;
    bool inQuotes = false;
    // It's followed by a line feed becomes 'It''s'#10: the run opens at I, the inner quote is
    // doubled, and the line feed closes the run before its number. A lone tab becomes #9 with no
    // quotes at all.
    for (QChar ch : value) {
        const bool plain = ch.unicode() >= 32 && ch.unicode() != 127 && isAnsiChar(ch);
        if (plain) {
            if (!inQuotes) {
                out += u'\'';
                inQuotes = true;
            }
            if (ch == u'\'')
                out += u'\'';
            out += ch;
        } else {
            // The run must be closed first; inside quotes, #10 would read back as three ordinary
            // characters.
            if (inQuotes) {
                out += u'\'';
                inQuotes = false;
            }
            out += u'#' + QString::number(ch.unicode());
        }
    }
    if (inQuotes)
        out += u'\'';
    // An untouched result would be a null string, which writeProperties takes as a type it cannot
    // write; '' keeps the two apart.
    return out.isEmpty() ? QStringLiteral("''") : out;
}

// The text of a property value, or a null string for a type the text form skips.
QString valueText(const QMetaProperty &property, const QVariant &value)
{
    // The three value types with identifiers of their own come before the general tests. Each is
    // written by name where one is known and by number otherwise, and convert accepts both forms.
    const QMetaType type = property.metaType();
    if (type == QMetaType::fromType<TColor>()) {
        QString ident;
        const TColor color = value.value<TColor>();
        return ColorToIdent(color, ident) ? ident : QString::number(color.value);
    }
    if (type == QMetaType::fromType<TCursor>()) {
        QString ident;
        const TCursor cursor = value.value<TCursor>();
        return CursorToIdent(cursor, ident) ? ident : QString::number(cursor.value);
    }
    if (type == QMetaType::fromType<TFontCharset>()) {
        QString ident;
        const TFontCharset charset = value.value<TFontCharset>();
        return CharsetToIdent(charset, ident) ? ident : QString::number(charset.value);
    }
    // Qt counts a flag type as an enum type as well, so this test has to come before isEnumType.
    if (property.isFlagType()) {
        const QMetaEnum meta = property.enumerator();
        const int bits = value.toInt();
        QStringList names;
        for (int i = 0; i < meta.keyCount(); ++i) {
            // A key of value 0 would match any bits, so it is left out. A key that combines others
            // is listed beside them: with A=1, B=2 and AB=3, bits 3 give [A, B, AB], which the
            // reader ORs back to 3.
            if (meta.value(i) != 0 && (bits & meta.value(i)) == meta.value(i))
                names << QLatin1String(meta.key(i));
        }
        return u'[' + names.join(QStringLiteral(", ")) + u']';
    }
    if (property.isEnumType()) {
        const char *key = property.enumerator().valueToKey(value.toInt());
        return key ? QLatin1String(key) : QString::number(value.toInt());
    }
    switch (type.id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return QString::number(value.toLongLong());
    case QMetaType::QString:
        return quoteString(value.toString());
    case QMetaType::QStringList: {
        QString out = QStringLiteral("(");
        // Items stand one to a line without commas; the reader takes strings until the closing
        // parenthesis.
        for (const QString &line : value.toStringList())
            out += QStringLiteral("\r\n    ") + quoteString(line);
        return out + u')';
    }
    default:
        // The null string tells writeProperties to drop the property; an empty non-null one would
        // produce a line with no value after the equals sign.
        return {};
    }
}

QString streamDefault(const QMetaObject *meta, const char *name)
{
    // The search starts at the most derived class, so a subclass can replace an inherited default.
    // The result is compared with the written form of the value, so a default for a string needs
    // its quotes and one for a set its brackets.
    const int index = meta->indexOfClassInfo(QByteArray("default:") + name);
    return index < 0 ? QString() : QString::fromLatin1(meta->classInfo(index).value());
}

void writeProperties(const QObject *object, const QString &prefix, QString &out)
{
    const QMetaObject *meta = object->metaObject();
    // Starting after QObject's own properties skips objectName, which componentToText puts in the
    // header line.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isStored() || !property.isReadable())
            continue;
        const QVariant value = property.read(object);
        const QString name = prefix + QLatin1String(property.name());
        if (isSubObject(property)) {
            // A reference to another component is not part of this one's data.
            if (meta->indexOfClassInfo(QByteArray("reference:") + property.name()) >= 0)
                continue;
            // The call extends the prefix, so Size inside Font is written as Font.Size, and it
            // uses the block's own meta-object for defaults and marks. A null block writes
            // nothing. A property that can lead back to a component already being written must
            // carry the reference mark, because unmarked ones are followed without a check for
            // cycles.
            if (const QObject *sub = value.value<QObject *>())
                writeProperties(sub, name + u'.', out);
            continue;
        }
        const QString text = valueText(property, value);
        if (text.isNull())
            continue;
        // The value is tested here and below rather than the text, because an empty string has the
        // text '' and an empty list the text ().
        if (property.metaType().id() == QMetaType::QString && value.toString().isEmpty())
            continue;
        if (property.metaType().id() == QMetaType::QStringList && value.toStringList().isEmpty())
            continue;
        const QString fallback = streamDefault(meta, property.name());
        // isNull separates a property without a default from one whose default text is empty. Case
        // is ignored, so a default of true matches the written True.
        if (!fallback.isNull() && fallback.compare(text, Qt::CaseInsensitive) == 0)
            continue;
        out += QStringLiteral("  ") + name + QStringLiteral(" = ") + text + QStringLiteral("\r\n");
    }
}

// --- reading -----------------------------------------------------------------------

struct Token
{
    enum Kind { End, Ident, Integer, Float, String, Symbol };
    Kind kind = End;
    QString text;
    // Filled for Integer tokens only; a Float token carries just its text.
    qint64 integer = 0;
    int line = 1;
};

// Splits the text into tokens and holds exactly one, the current token, so the reader can decide
// on it before consuming it. The constructor already scans the first token and can therefore raise
// EParserError.
class Lexer
{
public:
    explicit Lexer(const QString &text) : FText(text) { advance(); }

    const Token &current() const { return FToken; }

    Token take()
    {
        // The copy comes first because advance overwrites FToken. Scanning the next token may
        // raise an error even though the one being taken was well formed.
        Token t = FToken;
        advance();
        return t;
    }

    // Raises EParserError with the line on which the current token starts. It does not return, so
    // callers need no code after it.
    [[noreturn]] void fail(const QString &what) const
    {
        throw EParserError(QStringLiteral("%1 on line %2").arg(what).arg(FToken.line));
    }

private:
    // Past the end this gives a null QChar, which equals none of the characters tested for, so
    // lookahead needs no bounds check of its own.
    QChar at(qsizetype i) const { return i < FText.size() ? FText.at(i) : QChar(); }

    void advance()
    {
        while (FPos < FText.size() && FText.at(FPos).isSpace()) {
            if (FText.at(FPos) == u'\n')
                ++FLine;
            ++FPos;
        }
        FToken = Token();
        // Recorded after the white space is skipped, so it is the line where the token starts.
        FToken.line = FLine;
        // The token keeps its default kind End, and further calls give End again.
        if (FPos >= FText.size())
            return;
        const QChar c = FText.at(FPos);
        if (c.isLetter() || c == u'_') {
            const qsizetype start = FPos;
            // Dots belong to the identifier, so Font.Color arrives as one token and assign splits
            // it later.
            while (FPos < FText.size()
                   && (FText.at(FPos).isLetterOrNumber() || FText.at(FPos) == u'_' || FText.at(FPos) == u'.'))
                ++FPos;
            FToken.kind = Token::Ident;
            FToken.text = FText.mid(start, FPos - start);
            return;
        }
        // A sign starts a number only when a digit follows directly; otherwise it becomes a
        // symbol, as the plus that joins two strings must.
        if (c.isDigit() || ((c == u'-' || c == u'+') && at(FPos + 1).isDigit()) || c == u'$') {
            readNumber();
            return;
        }
        if (c == u'\'' || c == u'#') {
            readString();
            return;
        }
        FToken.kind = Token::Symbol;
        FToken.text = c;
        ++FPos;
    }

    void readNumber()
    {
        const qsizetype start = FPos;
        bool ok = false;
        if (FText.at(FPos) == u'$') {
            ++FPos;
            while (FPos < FText.size() && isHex(FText.at(FPos)))
                ++FPos;
            // The digits are parsed without the dollar sign: $FF gives 255. A lone $ leaves no
            // digits, so ok stays false and the check at the end raises an error.
            FToken.integer = FText.mid(start + 1, FPos - start - 1).toLongLong(&ok, 16);
            FToken.kind = Token::Integer;
        } else {
            // Steps over the sign or first digit that advance has already checked.
            ++FPos;
            bool isFloat = false;
            while (FPos < FText.size()
                   && (FText.at(FPos).isDigit() || FText.at(FPos) == u'.' || FText.at(FPos) == u'e'
                       || FText.at(FPos) == u'E')) {
                // A point or an exponent letter makes the number a Float: 12 is an Integer, 1.5 a
                // Float.
                isFloat = isFloat || !FText.at(FPos).isDigit();
                ++FPos;
            }
            const QString digits = FText.mid(start, FPos - start);
            if (isFloat) {
                digits.toDouble(&ok);
                FToken.kind = Token::Float;
            } else {
                // A number outside the 64-bit range clears ok and is refused below instead of
                // wrapping round.
                FToken.integer = digits.toLongLong(&ok);
                FToken.kind = Token::Integer;
            }
        }
        FToken.text = FText.mid(start, FPos - start);
        if (!ok)
            fail(QStringLiteral("Invalid number '%1'").arg(FToken.text));
    }

    static bool isHex(QChar c)
    {
        return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }

    // Joins directly adjacent quoted runs and # codes into one token: 'a'#13#10'b' gives four
    // characters. This undoes quoteString.
    void readString()
    {
        QString value;
        for (;;) {
            if (at(FPos) == u'\'') {
                ++FPos;
                for (;;) {
                    // A quoted run may not cross a line end, so a missing quote is reported at its
                    // own line instead of swallowing the following ones.
                    if (FPos >= FText.size() || FText.at(FPos) == u'\n' || FText.at(FPos) == u'\r')
                        fail(QStringLiteral("Unterminated string"));
                    if (FText.at(FPos) == u'\'') {
                        // Two quotes in a row stand for one quote in the value and do not end the
                        // run.
                        if (at(FPos + 1) == u'\'') {
                            value += u'\'';
                            FPos += 2;
                            continue;
                        }
                        ++FPos;
                        break;
                    }
                    value += FText.at(FPos++);
                }
            } else if (at(FPos) == u'#') {
                ++FPos;
                const qsizetype start = FPos;
                while (FPos < FText.size() && FText.at(FPos).isDigit())
                    ++FPos;
                bool ok = false;
                const uint code = FText.mid(start, FPos - start).toUInt(&ok);
                // Each code is one UTF-16 unit, hence the limit of 0xFFFF; a character above that
                // takes two codes. A # without digits fails here too.
                if (!ok || code > 0xFFFF)
                    fail(QStringLiteral("Invalid character code"));
                value += QChar(char16_t(code));
            } else {
                // White space also ends the token, so strings on separate lines need a plus
                // between them, which readValue handles.
                break;
            }
        }
        FToken.kind = Token::String;
        FToken.text = value;
    }

    QString FText;
    qsizetype FPos = 0;
    int FLine = 1;
    Token FToken;
};

// A property value as parsed, before the type of its property is considered. Text serves
// identifiers, floats and strings; items holds the names of a set or the strings of a list.
struct Value
{
    enum Kind { Ident, Integer, Float, String, Set, List };
    Kind kind = Ident;
    QString text;
    qint64 integer = 0;
    QStringList items;
    int line = 0;
};

// The root has depth 0, so objects down to depth 64 are read and one at depth 65 raises an error.
constexpr int kMaxNesting = 64;

// A recursive descent parser that builds objects while it reads. Malformed text is reported
// through the lexer, and unsuitable properties or values through readError.
class Reader
{
public:
    explicit Reader(const QString &text) : FLexer(text) {}

    QObject *readRoot()
    {
        std::unique_ptr<QObject> root = readObject(nullptr);
        // Anything after the root's end is refused before Loaded is called, so components never
        // hear Loaded for a text that fails to parse.
        if (FLexer.current().kind != Token::End)
            FLexer.fail(QStringLiteral("End of file expected"));
        finishLoading(root.get());
        // Ownership passes to the caller only here; until then an exception destroys the root and
        // the children it owns.
        return root.release();
    }

private:
    std::unique_ptr<QObject> readObject(QObject *parent, int depth = 0)
    {
        // Real component data nests a few levels; a hostile text must not exhaust the stack.
        if (depth > kMaxNesting)
            FLexer.fail(QStringLiteral("Objects nested too deeply"));
        const Token keyword = FLexer.take();
        if (keyword.kind != Token::Ident
            || !(keyword.text.compare(u"object", Qt::CaseInsensitive) == 0
                 || keyword.text.compare(u"inherited", Qt::CaseInsensitive) == 0
                 || keyword.text.compare(u"inline", Qt::CaseInsensitive) == 0))
            FLexer.fail(QStringLiteral("'object' expected"));
        QString name;
        QString className = expectIdent();
        // Only the token after the first identifier tells whether that was a name or a class:
        // Button1: TButton has both, while a bare TButton leaves the name empty.
        if (isSymbol(u':')) {
            FLexer.take();
            name = className;
            className = expectIdent();
        }
        const auto found = classRegistry().constFind(className);
        if (found == classRegistry().constEnd())
            throw EClassNotFound(QStringLiteral("Class %1 not found").arg(className));
        // The unique_ptr holds the object until its end is read, so an error inside a nested
        // object destroys that object and then each enclosing one as the recursion unwinds.
        std::unique_ptr<QObject> object(found->second());
        if (!object)
            throw EClassNotFound(QStringLiteral("Class %1 not found").arg(className));
        // Set before any property is assigned, so setters can ask isLoading and put off work. The
        // factory has already run, so a constructor does not see the flag.
        object->setProperty(kLoadingFlag, true);
        object->setObjectName(name);
        if (parent) {
            // QObject::setParent is not virtual and does not place a widget inside its parent
            // window, so a pair of widgets needs QWidget's own version.
            auto *widget = qobject_cast<QWidget *>(object.get());
            auto *parentWidget = qobject_cast<QWidget *>(parent);
            if (widget && parentWidget)
                widget->setParent(parentWidget);
            else
                object->setParent(parent);
        }

        for (;;) {
            // This refers to the lexer's live token and shows the next one after a take; that is
            // why the path below comes from the copy take returns.
            const Token &t = FLexer.current();
            if (t.kind == Token::End)
                FLexer.fail(QStringLiteral("'end' expected"));
            if (t.kind != Token::Ident)
                FLexer.fail(QStringLiteral("Identifier expected"));
            if (t.text.compare(u"end", Qt::CaseInsensitive) == 0) {
                FLexer.take();
                break;
            }
            if (t.text.compare(u"object", Qt::CaseInsensitive) == 0
                || t.text.compare(u"inherited", Qt::CaseInsensitive) == 0
                || t.text.compare(u"inline", Qt::CaseInsensitive) == 0) {
                readObject(object.get(), depth + 1).release(); // owned through its parent
                continue;
            }
            const QString path = FLexer.take().text;
            if (!isSymbol(u'='))
                FLexer.fail(QStringLiteral("'=' expected"));
            FLexer.take();
            const Value value = readValue();
            assign(object.get(), path, value);
        }
        return object;
    }

    bool isSymbol(char16_t c) const
    {
        return FLexer.current().kind == Token::Symbol && FLexer.current().text == QChar(c);
    }

    QString expectIdent()
    {
        if (FLexer.current().kind != Token::Ident)
            FLexer.fail(QStringLiteral("Identifier expected"));
        return FLexer.take().text;
    }

    // Chooses the kind of value from its first token alone. Whether that kind suits the property
    // is left to convert, so a well-formed value of the wrong kind raises EReadError, not
    // EParserError.
    Value readValue()
    {
        Value v;
        const Token t = FLexer.take();
        v.line = t.line;
        switch (t.kind) {
        case Token::Ident:
            v.kind = Value::Ident;
            v.text = t.text;
            return v;
        case Token::Integer:
            v.kind = Value::Integer;
            v.integer = t.integer;
            return v;
        case Token::Float:
            v.kind = Value::Float;
            v.text = t.text;
            return v;
        case Token::String:
            v.kind = Value::String;
            v.text = t.text;
            while (isSymbol(u'+')) {
                FLexer.take();
                if (FLexer.current().kind != Token::String)
                    FLexer.fail(QStringLiteral("String expected"));
                v.text += FLexer.take().text;
            }
            return v;
        case Token::Symbol:
            if (t.text == u"[") {
                v.kind = Value::Set;
                // An empty set is accepted only here. After a comma a name must follow, so [a,] is
                // refused.
                if (isSymbol(u']')) {
                    FLexer.take();
                    return v;
                }
                for (;;) {
                    v.items << expectIdent();
                    if (isSymbol(u']')) {
                        FLexer.take();
                        return v;
                    }
                    if (!isSymbol(u','))
                        FLexer.fail(QStringLiteral("']' expected"));
                    FLexer.take();
                }
            }
            if (t.text == u"(") {
                v.kind = Value::List;
                // Items are strings only, so a list never nests.
                while (!isSymbol(u')')) {
                    // This also stops the loop when the text ends before the closing parenthesis.
                    if (FLexer.current().kind != Token::String)
                        FLexer.fail(QStringLiteral("String expected"));
                    QString item = FLexer.take().text;
                    while (isSymbol(u'+')) {
                        FLexer.take();
                        if (FLexer.current().kind != Token::String)
                            FLexer.fail(QStringLiteral("String expected"));
                        item += FLexer.take().text;
                    }
                    v.items << item;
                }
                FLexer.take();
                return v;
            }
            break;
        case Token::End:
            break;
        }
        FLexer.fail(QStringLiteral("Invalid property value"));
    }

    // Names the component and the full dotted path as written, even when the failure lies in a
    // block further down.
    [[noreturn]] static void readError(const QObject *root, const QString &path, const QString &what)
    {
        throw EReadError(QStringLiteral("Error reading %1.%2: %3").arg(root->objectName(), path, what));
    }

    // Follows the dotted path through owned blocks and writes the last part. For Font.Color the
    // first pass reads the Font pointer and makes it the target; the second converts the value and
    // writes Color on that block.
    static void assign(QObject *object, const QString &path, const Value &value)
    {
        const QStringList parts = path.split(u'.');
        QObject *target = object;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const int index = propertyIndex(target->metaObject(), parts.at(i));
            // Covers both -1 for an unknown name and QObject's own objectName, which cannot be set
            // as a property line.
            if (index < QObject::staticMetaObject.propertyCount())
                readError(object, path, QStringLiteral("Property %1 does not exist").arg(parts.at(i)));
            const QMetaProperty property = target->metaObject()->property(index);
            if (i + 1 < parts.size()) {
                // A plain value with further path parts behind it and a null block both end in the
                // same error.
                QObject *sub = isSubObject(property) ? property.read(target).value<QObject *>() : nullptr;
                if (!sub)
                    readError(object, path, QStringLiteral("Property %1 does not exist").arg(parts.at(i + 1)));
                target = sub;
                continue;
            }
            QVariant converted;
            // The order matters: convert fills the variant that write then uses. A read-only
            // property or a write Qt refuses is reported like a bad value.
            if (!convert(property, value, converted) || !property.isWritable() || !property.write(target, converted))
                readError(object, path, QStringLiteral("Invalid property value"));
        }
    }

    // Property names match without regard to case, as the class library matches them.
    static int propertyIndex(const QMetaObject *meta, const QString &name)
    {
        // An exact match wins, so names that differ only in case can still be told apart.
        const int exact = meta->indexOfProperty(name.toLatin1().constData());
        if (exact >= 0)
            return exact;
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            if (name.compare(QLatin1String(meta->property(i).name()), Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    // Tells whether a 64-bit number fits into T, so the casts in convert do not silently change a
    // value; 70000, for example, is refused for a 16-bit property.
    template <class T>
    static bool fits(qint64 v)
    {
        return v >= qint64(std::numeric_limits<T>::min()) && v <= qint64(std::numeric_limits<T>::max());
    }

    // Checks the value against the property type and puts the variant to write in out. It returns
    // false rather than raising, because assign knows the path for the message.
    static bool convert(const QMetaProperty &property, const Value &value, QVariant &out)
    {
        const QMetaType type = property.metaType();
        if (type == QMetaType::fromType<TColor>()) {
            TColor color;
            if (value.kind == Value::Ident && IdentToColor(value.text, color)) {
                out = QVariant::fromValue(color);
                return true;
            }
            // Both signed and unsigned 32-bit forms are accepted for the same bits: $FFFFFFFF and
            // -1 both become -1.
            if (value.kind == Value::Integer && (fits<qint32>(value.integer) || fits<quint32>(value.integer))) {
                out = QVariant::fromValue(TColor(qint32(value.integer)));
                return true;
            }
            return false;
        }
        if (type == QMetaType::fromType<TCursor>()) {
            TCursor cursor;
            if (value.kind == Value::Ident && IdentToCursor(value.text, cursor)) {
                out = QVariant::fromValue(cursor);
                return true;
            }
            if (value.kind == Value::Integer && fits<qint16>(value.integer)) {
                out = QVariant::fromValue(TCursor(qint16(value.integer)));
                return true;
            }
            return false;
        }
        if (type == QMetaType::fromType<TFontCharset>()) {
            TFontCharset charset;
            if (value.kind == Value::Ident && IdentToCharset(value.text, charset)) {
                out = QVariant::fromValue(charset);
                return true;
            }
            if (value.kind == Value::Integer && fits<quint8>(value.integer)) {
                out = QVariant::fromValue(TFontCharset(quint8(value.integer)));
                return true;
            }
            return false;
        }
        if (property.isFlagType()) {
            if (value.kind != Value::Set)
                return false;
            const QMetaEnum meta = property.enumerator();
            int bits = 0;
            // One unknown name rejects the whole set. A set without items leaves bits at 0, which
            // clears the property.
            for (const QString &item : value.items) {
                bool ok = false;
                const int bit = meta.keyToValue(item.toLatin1().constData(), &ok);
                if (!ok)
                    return false;
                bits |= bit;
            }
            // An int is enough here and for enumerations below, since QMetaProperty::write turns
            // it into the property's own type.
            out = bits;
            return true;
        }
        if (property.isEnumType()) {
            if (value.kind != Value::Ident)
                return false;
            bool ok = false;
            const int v = property.enumerator().keyToValue(value.text.toLatin1().constData(), &ok);
            if (!ok)
                return false;
            out = v;
            return true;
        }
        // Kinds are not converted into one another: the string '5' is refused for an integer
        // property and the number 1 for a Bool.
        switch (type.id()) {
        case QMetaType::Bool:
            if (value.kind != Value::Ident)
                return false;
            if (value.text.compare(u"True", Qt::CaseInsensitive) == 0)
                out = true;
            else if (value.text.compare(u"False", Qt::CaseInsensitive) == 0)
                out = false;
            else
                return false;
            return true;
        case QMetaType::Int:
            if (value.kind != Value::Integer || !fits<qint32>(value.integer))
                return false;
            out = int(value.integer);
            return true;
        case QMetaType::Short:
            if (value.kind != Value::Integer || !fits<qint16>(value.integer))
                return false;
            out = QVariant::fromValue(short(value.integer));
            return true;
        case QMetaType::UShort:
            if (value.kind != Value::Integer || !fits<quint16>(value.integer))
                return false;
            out = QVariant::fromValue(ushort(value.integer));
            return true;
        case QMetaType::UInt:
            if (value.kind != Value::Integer || !fits<quint32>(value.integer))
                return false;
            out = uint(value.integer);
            return true;
        case QMetaType::LongLong:
            if (value.kind != Value::Integer)
                return false;
            out = value.integer;
            return true;
        case QMetaType::QString:
            if (value.kind != Value::String)
                return false;
            out = value.text;
            return true;
        case QMetaType::QStringList:
            if (value.kind != Value::List)
                return false;
            out = value.items;
            return true;
        default:
            return false;
        }
    }

    static void finishLoading(QObject *object)
    {
        // Children first get their flag cleared with the root, then every component
        // hears Loaded, as the class library does once the whole tree exists.
        QList<QObject *> all{object};
        // The search is recursive and also finds objects the components created for themselves, so
        // their Loaded is called as well. The pointers are gathered up front, so a Loaded method
        // must not delete other components of the tree.
        all += object->findChildren<QObject *>();
        for (QObject *o : all) {
            if (o->property(kLoadingFlag).isValid())
                o->setProperty(kLoadingFlag, QVariant());
        }
        for (QObject *o : all) {
            // Loaded is looked up by signature, so it must be a slot or Q_INVOKABLE method without
            // parameters; classes without one are passed over.
            if (o->metaObject()->indexOfMethod("Loaded()") >= 0)
                QMetaObject::invokeMethod(o, "Loaded", Qt::DirectConnection);
        }
    }

    Lexer FLexer;
};

} // namespace

// A second registration under the same name replaces the first. Only the address of meta is kept,
// so the meta-object must live as long as the registry, as a class's staticMetaObject does.
void registerComponentClass(const QMetaObject &meta, ComponentFactory factory)
{
    classRegistry().insert(QString::fromLatin1(meta.className()), {&meta, std::move(factory)});
}

QString componentToText(const QObject *component)
{
    const QString className = QString::fromLatin1(component->metaObject()->className());
    // A component without a name gets a header without a colon, the short form that readObject
    // also understands.
    QString out = component->objectName().isEmpty()
        ? QStringLiteral("object %1\r\n").arg(className)
        : QStringLiteral("object %1: %2\r\n").arg(component->objectName(), className);
    writeProperties(component, QString(), out);
    out += QStringLiteral("end\r\n");
    return out;
}

QObject *textToComponent(const QString &text)
{
    Reader reader(text);
    return reader.readRoot();
}

bool isLoading(const QObject *component)
{
    // Null and a missing flag both give false, since an invalid QVariant converts to false.
    return component && component->property(kLoadingFlag).toBool();
}

bool isDesigning(const QObject *component)
{
    return component && component->property(kDesigningFlag).toBool();
}

void setDesigning(QObject *component, bool designing)
{
    component->setProperty(kDesigningFlag, designing ? QVariant(true) : QVariant());
}

} // namespace classlib
