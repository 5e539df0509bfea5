// Tuples handed to OpenGL as the current vertex, normal, texture coordinate
// or colour, the call chosen by the tuple's kind and size: a Point is a
// vertex (glVertex2f to glVertex4f), a Vector a normal (glNormal3f), a
// TexCoord a texture coordinate (glTexCoord1f to glTexCoord4f) and a Color a
// colour (glColor3f), every value in single precision. A size with no call
// sends nothing and writes "<call>* doesn't support <n> arguments" and two
// line ends to the thread's diagnostic stream (a note, lexer/report.h).
#pragma once

#include <array>

#include "math/tuple.h"

// The call families, each given the n values of a tuple.
void emitGLVertex(const double* values, int n);
void emitGLNormal(const double* values, int n);
void emitGLTexCoord(const double* values, int n);
void emitGLColor(const double* values, int n);

template <typename T, int N>
std::array<double, N> tupleValues(const Tuple<T, N>& t) {
    std::array<double, N> values{};
    for (int i = 0; i < N; ++i) values[i] = static_cast<double>(t[i]);
    return values;
}

template <typename T, int N>
void emitOpenGL(const Point<T, N>& p) {
    emitGLVertex(tupleValues(p).data(), N);
}
template <typename T, int N>
void emitOpenGL(const Vector<T, N>& v) {
    emitGLNormal(tupleValues(v).data(), N);
}
template <typename T, int N>
void emitOpenGL(const TexCoord<T, N>& t) {
    emitGLTexCoord(tupleValues(t).data(), N);
}
template <typename T, int N>
void emitOpenGL(const Color<T, N>& c) {
    emitGLColor(tupleValues(c).data(), N);
}
