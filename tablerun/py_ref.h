// Owning reference to a Python object.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace tablerun {

class PyRef {
public:
    PyRef() = default;
    ~PyRef() { Py_XDECREF(obj_); }

    // Takes over a new reference (what most C API calls return); null stays null.
    static PyRef steal(PyObject* obj) { return PyRef(obj); }
    // Adds a reference to a borrowed object.
    static PyRef borrow(PyObject* obj)
    {
        Py_XINCREF(obj);
        return PyRef(obj);
    }

    PyRef(const PyRef& other) : obj_(other.obj_) { Py_XINCREF(obj_); }
    PyRef(PyRef&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
    PyRef& operator=(PyRef other) noexcept
    {
        std::swap(obj_, other.obj_);
        return *this;
    }

    PyObject* get() const { return obj_; }
    PyObject* release() { return std::exchange(obj_, nullptr); }
    explicit operator bool() const { return obj_ != nullptr; }

private:
    explicit PyRef(PyObject* obj) : obj_(obj) {}
    PyObject* obj_ = nullptr;
};

} // namespace tablerun
