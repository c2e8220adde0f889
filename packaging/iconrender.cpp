// Makes the application icon from the product mark: the mark's strokes on the
// dark rounded square the interface draws it on, as one SVG and as PNG files
// of the usual hicolor sizes.
// Usage: elvent-iconrender MARK.svg OUT_DIR NAME SIZE...
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cstdio>

namespace {

int fail(const QString &why)
{
    std::fprintf(stderr, "elvent-iconrender: %s\n", qPrintable(why));
    return 1;
}

// The mark inside a 320-unit square, coloured as the interface shows it.
QByteArray iconSvg(const QByteArray &mark)
{
    const QRegularExpression root(QStringLiteral("<svg([^>]*)>(.*)</svg>"),
                                  QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = root.match(QString::fromUtf8(mark));
    if (!m.hasMatch())
        return {};
    // Presentation attributes of the mark's root (stroke, widths, caps) carry over to a group.
    QString attributes = m.captured(1);
    attributes.remove(QRegularExpression(QStringLiteral("\\s(xmlns|viewBox)=\"[^\"]*\"")));
    attributes.replace(QRegularExpression(QStringLiteral("stroke=\"[^\"]*\"")), QStringLiteral("stroke=\"#7C86FF\""));
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"320\" viewBox=\"0 0 320 320\">"
                          "<rect width=\"320\" height=\"320\" rx=\"70\" fill=\"#101828\"/>"
                          "<g transform=\"translate(60 60) scale(0.625)\"%1>%2</g></svg>\n")
        .arg(attributes, m.captured(2))
        .toUtf8();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5)
        return fail(QStringLiteral("usage: elvent-iconrender MARK.svg OUT_DIR NAME SIZE..."));
    QFile markFile(args[1]);
    if (!markFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read ") + args[1]);
    const QByteArray svg = iconSvg(markFile.readAll());
    QSvgRenderer renderer(svg);
    if (svg.isEmpty() || !renderer.isValid())
        return fail(QStringLiteral("the mark is not an SVG image this tool can read"));

    const QDir out(args[2]);
    const QString name = args[3];
    const QString scalable = out.filePath(QStringLiteral("scalable/apps"));
    QDir().mkpath(scalable);
    QFile svgOut(scalable + u'/' + name + QStringLiteral(".svg"));
    if (!svgOut.open(QIODevice::WriteOnly) || svgOut.write(svg) != svg.size())
        return fail(QStringLiteral("cannot write ") + svgOut.fileName());
    for (int i = 4; i < args.size(); ++i) {
        const int size = args[i].toInt();
        if (size <= 0)
            return fail(QStringLiteral("not a size: ") + args[i]);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QString dir = out.filePath(QStringLiteral("%1x%1/apps").arg(size));
        QDir().mkpath(dir);
        if (!image.save(dir + u'/' + name + QStringLiteral(".png")))
            return fail(QStringLiteral("cannot write the %1 pixel icon").arg(size));
    }
    return 0;
}
