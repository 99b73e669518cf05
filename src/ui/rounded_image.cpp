#include "rounded_image.h"

#include <QPainter>
#include <QQmlFile>
#include <QQuickWindow>

RoundedImage::RoundedImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RoundedImage::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    // Packaged pictures are small and local: reading one here costs less than
    // a frame and spares the window a frame without it.
    m_image = QImage(QQmlFile::urlToLocalFileOrQrc(source));
    update();
    Q_EMIT sourceChanged();
}

void RoundedImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

void RoundedImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    // Filling the rounded shape with the picture gives smooth corners, which
    // a clip path would not.
    const QRectF area = boundingRect();
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage scaled = m_image.scaled((area.size() * ratio).toSize(), Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
    QBrush picture(scaled);
    picture.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(picture);
    painter->drawRoundedRect(area, m_radius, m_radius);
}
