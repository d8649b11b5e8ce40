#pragma once

namespace mivora {

struct FramePoint {
    double x = 0;
    double y = 0;
    bool operator==(const FramePoint&) const = default;
};

struct FrameSize {
    double width = 0;
    double height = 0;
    bool operator==(const FrameSize&) const = default;
};

// A frame rectangle read and changed by name. In an unflipped coordinate system y grows upwards,
// so the top edge is y + height; in a flipped one (every GTK widget) y grows downwards and the top
// edge is y itself. Only the operations that name the top or the bottom look at the flag. Edge,
// centre and corner setters move the rectangle and keep its size; size setters keep the origin.
class FrameRect {
  public:
    FrameRect() = default;
    FrameRect(double x, double y, double width, double height, bool flipped = false)
        : x_(x), y_(y), width_(width), height_(height), flipped_(flipped) {}

    bool isFlipped() const { return flipped_; }
    void setFlipped(bool flipped) { flipped_ = flipped; }

    double x() const { return x_; }
    void setX(double v) { x_ = v; }
    double y() const { return y_; }
    void setY(double v) { y_ = v; }
    double width() const { return width_; }
    void setWidth(double v) { width_ = v; }
    double height() const { return height_; }
    void setHeight(double v) { height_ = v; }

    double top() const { return flipped_ ? y_ : y_ + height_; }
    void setTop(double v) { y_ = flipped_ ? v : v - height_; }
    double left() const { return x_; }
    void setLeft(double v) { x_ = v; }
    double bottom() const { return flipped_ ? y_ + height_ : y_; }
    void setBottom(double v) { y_ = flipped_ ? v - height_ : v; }
    double right() const { return x_ + width_; }
    void setRight(double v) { x_ = v - width_; }

    double centerX() const { return x_ + width_ * 0.5; }
    void setCenterX(double v) { x_ = v - width_ * 0.5; }
    double centerY() const { return y_ + height_ * 0.5; }
    void setCenterY(double v) { y_ = v - height_ * 0.5; }

    FramePoint origin() const { return {x_, y_}; }
    void setOrigin(FramePoint p) {
        x_ = p.x;
        y_ = p.y;
    }
    FrameSize size() const { return {width_, height_}; }
    void setSize(FrameSize s) {
        width_ = s.width;
        height_ = s.height;
    }
    FramePoint center() const { return {centerX(), centerY()}; }
    void setCenter(FramePoint p) {
        setCenterX(p.x);
        setCenterY(p.y);
    }

    FramePoint topLeft() const { return {x_, top()}; }
    void setTopLeft(FramePoint p) {
        x_ = p.x;
        setTop(p.y);
    }
    FramePoint leftBottom() const { return {x_, bottom()}; }
    void setLeftBottom(FramePoint p) {
        x_ = p.x;
        setBottom(p.y);
    }
    FramePoint bottomRight() const { return {right(), bottom()}; }
    void setBottomRight(FramePoint p) {
        setRight(p.x);
        setBottom(p.y);
    }
    FramePoint topRight() const { return {right(), top()}; }
    void setTopRight(FramePoint p) {
        setRight(p.x);
        setTop(p.y);
    }

    // The smallest x the rectangle covers, also for a negative width.
    double minX() const { return width_ < 0 ? x_ + width_ : x_; }
    double midY() const { return centerY(); }

    // Compares the rectangle only, not the flag.
    bool sameRect(const FrameRect& o) const {
        return x_ == o.x_ && y_ == o.y_ && width_ == o.width_ && height_ == o.height_;
    }

  private:
    double x_ = 0;
    double y_ = 0;
    double width_ = 0;
    double height_ = 0;
    bool flipped_ = false;
};

}  // namespace mivora
