// render-icon SVG SIZE OUT.png: renders the icon's SVG source at SIZE x SIZE pixels. A build
// tool: the PNG icons are made from the one SVG, never kept as binaries.
#include "data/files.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: render-icon SVG SIZE OUT.png\n";
        return 2;
    }
    // No text in the icon, so no fonts and no platform: a core application will do.
    QCoreApplication app(argc, argv);
    const int size = std::atoi(argv[2]);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid() || size <= 0) {
        std::cerr << "render-icon: cannot read " << argv[1] << " or bad size " << argv[2] << "\n";
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // 96 dpi, stated so that the same SVG always gives the same bytes.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        std::cerr << "render-icon: PNG encoding failed\n";
        return 1;
    }
    try {
        ems::write_file_atomically(argv[3], std::string_view(png.constData(), png.size()),
                                   ems::shared_file_mode());
    } catch (const std::exception& e) {
        std::cerr << "render-icon: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
