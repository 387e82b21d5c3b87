#pragma once

#include <QFont>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <QTransform>
#include <QWidget>

namespace velled::test {

// One run of text as painted: where its baseline starts and how wide it is (in the
// widget's coordinates), its font, colour and the painter's opacity, and the box its
// glyphs stand in among the widget's pixels (clip applied; empty when clipped away).
struct PaintedText {
    QString text;
    QPointF at;
    double width = 0;
    QFont font;
    QColor color;
    double opacity = 1;
    QRect box;
};

// A device of a widget's size, at 96 dpi and a pixel ratio of 1, that records what the
// widget paints on it (its engine) rather than pixels.
class RecordingDevice : public QPaintDevice {
protected:
    explicit RecordingDevice(QSize size)
        : m_size(size)
    {
    }
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    QSize m_size;
};

// An engine that draws nothing; one that records overrides what it records.
class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine()
        : QPaintEngine(AllFeatures)
    {
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTextItem(const QPointF&, const QTextItem&) override {}
    Type type() const override { return User; }
};

// Records the texts a widget paints, in order, as a user would read them.
class PaintedTexts : public RecordingDevice {
public:
    explicit PaintedTexts(QWidget* widget)
        : RecordingDevice(widget->size())
    {
        widget->render(this);
    }
    QStringList texts() const { return m_engine.texts; }
    const QList<PaintedText>& runs() const { return m_engine.runs; }
    // The first run that reads `text`; an empty run when none does.
    PaintedText run(const QString& text) const
    {
        for (const PaintedText& r : m_engine.runs)
            if (r.text == text)
                return r;
        return {};
    }
    QPaintEngine* paintEngine() const override { return &m_engine; }

private:
    class Engine : public RecordingEngine {
    public:
        void updateState(const QPaintEngineState& state) override
        {
            const QPaintEngine::DirtyFlags dirty = state.state();
            if (dirty & DirtyPen)
                pen = state.pen().color();
            if (dirty & DirtyOpacity)
                opacity = state.opacity();
            if (dirty & DirtyTransform)
                transform = state.transform();
        }
        void drawTextItem(const QPointF& at, const QTextItem& item) override
        {
            texts << item.text();
            runs << PaintedText{item.text(), transform.map(at), item.width(), item.font(), pen, opacity, boxOf(at, item)};
        }
        QRect boxOf(const QPointF& at, const QTextItem& item) const
        {
            const QPainter* p = painter();
            const QRectF local(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            QRectF box = p->deviceTransform().mapRect(local);
            if (p->hasClipping())
                box &= p->deviceTransform().mapRect(p->clipBoundingRect());
            return box.width() < 1 || box.height() < 1 ? QRect() : box.toAlignedRect();
        }
        QStringList texts;
        QList<PaintedText> runs;
        QColor pen;
        double opacity = 1;
        QTransform transform;
    };
    mutable Engine m_engine;
};

} // namespace velled::test
