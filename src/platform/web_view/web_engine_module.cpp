#include "platform/web_view/web_engine_module.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QOpenGLContext>

// Qt's global share context, exported by QtGui (declared in its private headers).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace vantorel::platform {

namespace {

// The engine shares its textures with the views' OpenGL contexts through Qt's
// global share context. Made here, just before the engine loads, instead of by
// the engine at start-up: until the first web view the application has no
// OpenGL context at all. As Qt itself does, the context is set even when it
// cannot be made (the engine then draws without the GPU): the engine expects
// one to be there.
void prepareShareContext()
{
    if (qt_gl_global_share_context())
        return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create())
        vlog::warn("[WebPageView] no OpenGL context: web pages are drawn without the GPU");
    qt_gl_set_global_share_context(context);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

WebEngineModule load()
{
    WebEngineModule module;
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(webEngineModuleFileName());
    prepareShareContext();
    QLibrary library(path);
    if (!library.load()) {
        module.error = library.errorString();
        vlog::error("[WebPageView] the web engine module did not load: ", module.error);
        return module;
    }
    module.create = reinterpret_cast<WebPageEngineFactory>(library.resolve(webPageEngineFactoryName));
    if (!module.create) {
        module.error = library.errorString();
        vlog::error("[WebPageView] the web engine module has no entry: ", module.error);
    }
    return module;
}

} // namespace

QString webEngineModuleFileName()
{
#if defined(_WIN32)
    return QStringLiteral("vantorel_web_engine.dll");
#else
    return QStringLiteral("vantorel_web_engine.so");
#endif
}

const WebEngineModule& webEngineModule()
{
    static const WebEngineModule module = load();
    return module;
}

} // namespace vantorel::platform
