/*
 * Turns a Python value into JSON text appended to a C++ string. appendJson picks the form by type
 * and calls itself for the contents of lists, tuples and dicts, while the helpers write strings,
 * integers and floats. A false result travels up through every level with the Python error set,
 * and whatever was already appended stays in the string, so a caller must discard it. The code
 * works on Python objects throughout, so the thread must hold the interpreter lock.
 */
#include "reply_json.h" // Python.h first

namespace tablerun {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendEscape(std::string& out, Py_UCS4 unit)
{
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(unit >> shift) & 0xF];
}

// Encodes one code point in one to four bytes: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, that is C3
// A9. Surrogates must be filtered out by the caller.
void appendUtf8(std::string& out, Py_UCS4 c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendText(std::string& out, PyObject* text, bool asciiOnly)
{
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    out += '"';
    for (Py_ssize_t i = 0; i < length; ++i) {
        const Py_UCS4 c = PyUnicode_READ(kind, data, i);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (c < 0x20) {
            appendEscape(out, c);
        } else if (asciiOnly && c > 0x7E) {
            // JSON escapes hold 16 bits, so a larger code point becomes a surrogate pair. For
            // U+1F600, v is 0xF600, its upper bits give D83D and its lower ten bits DE00.
            if (c >= 0x10000) {
                const Py_UCS4 v = c - 0x10000;
                appendEscape(out, 0xD800 | (v >> 10));
                appendEscape(out, 0xDC00 | (v & 0x3FF));
            } else {
                appendEscape(out, c);
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // An unpaired surrogate has no UTF-8 form: it goes.
        } else {
            appendUtf8(out, c);
        }
    }
    out += '"';
}

// Takes its own reference, which keeps the UTF-8 buffer alive until it has been copied and is
// dropped on return. A null text means the call that made it failed, with its error already set.
bool appendText(std::string& out, PyRef text)
{
    if (!text)
        return false;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size);
    if (utf8 == nullptr)
        return false;
    out.append(utf8, static_cast<std::size_t>(size));
    return true;
}

bool appendFloat(std::string& out, double value)
{
    // NaN is the one value that differs from itself. It and the infinities are written as the bare
    // words that Python's json module uses, which strict JSON parsers reject.
    if (value != value) {
        out += "NaN";
        return true;
    }
    if (value == Py_HUGE_VAL || value == -Py_HUGE_VAL) {
        out += value > 0 ? "Infinity" : "-Infinity";
        return true;
    }
    // repr(): the shortest text that reads back as the same number.
    char* text = PyOS_double_to_string(value, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
    if (text == nullptr)
        return false;
    out += text;
    PyMem_Free(text);
    return true;
}

} // namespace

bool appendJson(std::string& out, PyObject* value, bool asciiOnly)
{
    if (value == Py_None) {
        out += "null";
        return true;
    }
    // Must come before the integer test: bool is a subclass of int, and True would otherwise be
    // written as "True".
    if (value == Py_True || value == Py_False) {
        out += value == Py_True ? "true" : "false";
        return true;
    }
    if (PyUnicode_Check(value)) {
        appendText(out, value, asciiOnly);
        return true;
    }
    // Calls int's own repr directly, so a subclass that overrides __repr__ cannot put other text
    // into the reply.
    if (PyLong_Check(value))
        return appendText(out, PyRef::steal(PyLong_Type.tp_repr(value)));
    if (PyFloat_Check(value))
        return appendFloat(out, PyFloat_AS_DOUBLE(value));
    if (PyList_Check(value) || PyTuple_Check(value)) {
        PyRef items = PyRef::steal(PySequence_Fast(value, ""));
        if (!items)
            return false;
        // Bounds the nesting: a list that contains itself ends in a RecursionError instead of
        // exhausting the C stack. Each successful entry needs the matching leave below, which is
        // why the loop stops through ok rather than by returning.
        if (Py_EnterRecursiveCall(" while encoding a reply"))
            return false;
        out += '[';
        bool ok = true;
        for (Py_ssize_t i = 0, n = PySequence_Fast_GET_SIZE(items.get()); ok && i < n; ++i) {
            if (i > 0)
                out += ", ";
            ok = appendJson(out, PySequence_Fast_GET_ITEM(items.get(), i), asciiOnly);
        }
        Py_LeaveRecursiveCall();
        out += ']';
        return ok;
    }
    if (PyDict_Check(value)) {
        if (Py_EnterRecursiveCall(" while encoding a reply"))
            return false;
        out += '{';
        bool ok = true;
        bool first = true;
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* item = nullptr;
        // PyDict_Next lends key and item without a new reference and yields them in insertion
        // order; the dict must not be changed during the walk.
        while (ok && PyDict_Next(value, &position, &key, &item)) {
            // Other keys are refused, whereas json.dumps would turn a number such as 1 into the
            // key "1".
            if (!PyUnicode_Check(key)) {
                PyErr_Format(PyExc_TypeError, "keys must be str, not %.100s", Py_TYPE(key)->tp_name);
                ok = false;
                break;
            }
            if (!first)
                out += ", ";
            first = false;
            appendText(out, key, asciiOnly);
            out += ": ";
            ok = appendJson(out, item, asciiOnly);
        }
        Py_LeaveRecursiveCall();
        out += '}';
        return ok;
    }
    PyErr_Format(PyExc_TypeError, "Object of type %.100s is not JSON serializable", Py_TYPE(value)->tp_name);
    return false;
}

} // namespace tablerun
