// qpdf 11: use std::shared_ptr throughout, without the PointerHolder compatibility layer.
#define POINTERHOLDER_TRANSITION 4
#include "Platform/Pdf/PdfScanImage_p.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <map>
#include <vector>

#include <jpeglib.h>

namespace zv::pdf {

namespace {

// What a scan page's content may hold: a few operators, forms a few levels deep.
constexpr size_t maximumOperators = 64;
constexpr int maximumFormDepth = 4;
constexpr qint64 maximumImagePixels = 200'000'000;

struct Operation {
    std::string name;
    std::vector<QPDFObjectHandle> operands;
};

class Collector final : public QPDFObjectHandle::ParserCallbacks {
public:
    std::vector<Operation> operations;
    bool tooMany = false;

    void handleObject(QPDFObjectHandle object) override
    {
        if (object.isOperator()) {
            if (operations.size() >= maximumOperators) {
                tooMany = true;
                terminateParsing();
                return;
            }
            operations.push_back({object.getOperatorValue(), std::move(operands_)});
            operands_.clear();
        } else if (operands_.size() < 8) {
            operands_.push_back(object);
        } else {
            tooMany = true;
            terminateParsing();
        }
    }
    void handleEOF() override {}

private:
    std::vector<QPDFObjectHandle> operands_;
};

std::optional<std::vector<double>> numbers(const Operation& op, size_t count)
{
    if (op.operands.size() != count)
        return std::nullopt;
    std::vector<double> out;
    for (QPDFObjectHandle o : op.operands) {
        if (!o.isNumber())
            return std::nullopt;
        const double v = o.getNumericValue();
        if (!std::isfinite(v))
            return std::nullopt;
        out.push_back(v);
    }
    return out;
}

std::optional<QRectF> rectangle(QPDFObjectHandle array)
{
    if (!array.isArray() || array.getArrayNItems() != 4)
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        if (!item.isNumber() || !std::isfinite(item.getNumericValue()))
            return std::nullopt;
        v[i] = item.getNumericValue();
    }
    return QRectF(QPointF(std::min(v[0], v[2]), std::min(v[1], v[3])), QPointF(std::max(v[0], v[2]), std::max(v[1], v[3])));
}

QTransform matrix(const std::vector<double>& m)
{
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

// A transform that keeps rectangles upright (no rotation, shear or mirroring).
bool upright(const QTransform& t)
{
    return t.m12() == 0 && t.m21() == 0 && t.m11() > 0 && t.m22() > 0;
}

bool isName(QPDFObjectHandle o, const char* name)
{
    return o.isName() && o.getName() == name;
}

struct Found {
    QPDFObjectHandle image;
    QRectF placed; // user space
    QRectF shown;  // user space
};

struct Reader {
    std::optional<Found> found;
    bool failed = false;

    void fail() { failed = true; }

    // Runs one content stream (the page's or a form's) with its resources, starting from `ctm`
    // and the clip `clip` (user space of the page).
    void run(const std::vector<Operation>& operations, QPDFObjectHandle resources, QTransform ctm, QRectF clip, int depth)
    {
        struct State {
            QTransform ctm;
            QRectF clip;
        };
        std::vector<State> stack;
        std::optional<QRectF> path;
        bool clipping = false;
        for (const Operation& op : operations) {
            if (failed)
                return;
            if (op.name == "q") {
                if (!op.operands.empty() || stack.size() > 32)
                    return fail();
                stack.push_back({ctm, clip});
            } else if (op.name == "Q") {
                if (!op.operands.empty() || stack.empty())
                    return fail();
                ctm = stack.back().ctm;
                clip = stack.back().clip;
                stack.pop_back();
            } else if (op.name == "cm") {
                const auto m = numbers(op, 6);
                if (!m)
                    return fail();
                ctm = matrix(*m) * ctm;
            } else if (op.name == "re") {
                const auto r = numbers(op, 4);
                if (!r || path || !upright(ctm))
                    return fail();
                const QRectF local(QPointF(std::min((*r)[0], (*r)[0] + (*r)[2]), std::min((*r)[1], (*r)[1] + (*r)[3])),
                                   QPointF(std::max((*r)[0], (*r)[0] + (*r)[2]), std::max((*r)[1], (*r)[1] + (*r)[3])));
                path = ctm.mapRect(local);
            } else if (op.name == "W" || op.name == "W*") {
                if (!op.operands.empty() || !path)
                    return fail();
                clipping = true;
            } else if (op.name == "n") {
                if (!op.operands.empty() || !path)
                    return fail();
                if (clipping)
                    clip = clip.intersected(*path);
                path.reset();
                clipping = false;
            } else if (op.name == "Do") {
                QPDFObjectHandle operand = op.operands.empty() ? QPDFObjectHandle() : op.operands[0];
                if (op.operands.size() != 1 || !operand.isName() || path)
                    return fail();
                draw(operand.getName(), resources, ctm, clip, depth);
            } else {
                return fail();
            }
        }
        if (path)
            fail();
    }

    void draw(const std::string& name, QPDFObjectHandle resources, const QTransform& ctm, const QRectF& clip, int depth)
    {
        if (!resources.isDictionary())
            return fail();
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary())
            return fail();
        QPDFObjectHandle object = xobjects.getKey(name);
        if (!object.isStream())
            return fail();
        QPDFObjectHandle dict = object.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        if (isName(subtype, "/Image")) {
            if (found || !upright(ctm))
                return fail();
            found = Found{object, ctm.mapRect(QRectF(0, 0, 1, 1)), clip};
            return;
        }
        if (!isName(subtype, "/Form") || depth >= maximumFormDepth)
            return fail();
        QTransform formCtm = ctm;
        if (dict.hasKey("/Matrix")) {
            QPDFObjectHandle m = dict.getKey("/Matrix");
            if (!m.isArray() || m.getArrayNItems() != 6)
                return fail();
            std::vector<double> values;
            for (int i = 0; i < 6; ++i) {
                QPDFObjectHandle item = m.getArrayItem(i);
                if (!item.isNumber() || !std::isfinite(item.getNumericValue()))
                    return fail();
                values.push_back(item.getNumericValue());
            }
            formCtm = matrix(values) * ctm;
        }
        const std::optional<QRectF> box = rectangle(dict.getKey("/BBox"));
        if (!box || !upright(formCtm))
            return fail();
        if (dict.hasKey("/Group") || dict.hasKey("/OC") || dict.hasKey("/Ref"))
            return fail();
        Collector collector;
        QPDFPageObjectHelper(object).parseContents(&collector);
        if (collector.tooMany)
            return fail();
        QPDFObjectHandle own = dict.getKey("/Resources");
        run(collector.operations, own.isDictionary() ? own : resources, formCtm, clip.intersected(formCtm.mapRect(*box)),
            depth + 1);
    }
};

// The image dictionary of a plain 8-bit RGB or grey JPEG: no masks, no decode array, no
// parameters that change its colours.
std::optional<bool> plainJpeg(QPDFObjectHandle dict, int& width, int& height)
{
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1)
        filter = filter.getArrayItem(0);
    if (!isName(filter, "/DCTDecode"))
        return std::nullopt;
    for (const char* key : {"/DecodeParms", "/Decode", "/SMask", "/Mask", "/SMaskInData", "/Alternates"})
        if (dict.hasKey(key) && !dict.getKey(key).isNull())
            return std::nullopt;
    QPDFObjectHandle imageMask = dict.getKey("/ImageMask");
    if (imageMask.isBool() && imageMask.getBoolValue())
        return std::nullopt;
    QPDFObjectHandle bits = dict.getKey("/BitsPerComponent");
    QPDFObjectHandle w = dict.getKey("/Width"), h = dict.getKey("/Height");
    if (!bits.isInteger() || bits.getIntValue() != 8 || !w.isInteger() || !h.isInteger())
        return std::nullopt;
    if (w.getIntValue() < 1 || h.getIntValue() < 1 || w.getIntValue() > 65535 || h.getIntValue() > 65535 ||
        w.getIntValue() * h.getIntValue() > maximumImagePixels)
        return std::nullopt;
    width = int(w.getIntValue());
    height = int(h.getIntValue());
    QPDFObjectHandle space = dict.getKey("/ColorSpace");
    if (isName(space, "/DeviceRGB"))
        return false;
    if (isName(space, "/DeviceGray"))
        return true;
    return std::nullopt;
}

// One axis of the drawing: output pixels [first, end) and, for each, the decoded pixels it is made
// of with their weights.
struct Axis {
    int first = 0, end = 0;
    std::vector<int> start;     // per output pixel, index into taps
    std::vector<int> index;     // decoded pixel
    std::vector<float> weight;
    int lowest = 0, highest = -1; // decoded pixels used
};

// `begin`/`stop` in output pixels where the image starts and ends, `shownBegin`/`shownEnd` the
// clip, `wanted` the part's range, `n` decoded pixels along the axis.
Axis axis(double begin, double stop, double shownBegin, double shownEnd, int wantedFirst, int wantedEnd, int n)
{
    Axis a;
    const double from = std::max(begin, shownBegin), to = std::min(stop, shownEnd);
    // An output pixel shows the image when its centre lies inside.
    a.first = std::max(wantedFirst, int(std::ceil(from - 0.5)));
    a.end = std::min(wantedEnd, int(std::ceil(to - 0.5)));
    if (a.end <= a.first || !(stop > begin))
        return a;
    const double scale = (stop - begin) / n; // output pixels per decoded pixel
    a.lowest = n;
    for (int t = a.first; t < a.end; ++t) {
        a.start.push_back(int(a.index.size()));
        const auto add = [&](int i, double w) {
            i = std::clamp(i, 0, n - 1);
            if (!a.index.empty() && int(a.index.size()) > a.start.back() && a.index.back() == i) {
                a.weight.back() += float(w);
                return;
            }
            a.index.push_back(i);
            a.weight.push_back(float(w));
            a.lowest = std::min(a.lowest, i);
            a.highest = std::max(a.highest, i);
        };
        if (scale >= 1) {
            const double s = (t + 0.5 - begin) / scale - 0.5;
            const double f = std::floor(s);
            const double frac = s - f;
            add(int(f), 1 - frac);
            add(int(f) + 1, frac);
        } else {
            const double u0 = std::max(0.0, (t - begin) / scale), u1 = std::min(double(n), (t + 1 - begin) / scale);
            double total = 0;
            const int i0 = int(std::floor(u0)), i1 = int(std::ceil(u1));
            for (int i = i0; i < i1; ++i)
                total += std::min<double>(i + 1, u1) - std::max<double>(i, u0);
            for (int i = i0; i < i1; ++i) {
                const double overlap = std::min<double>(i + 1, u1) - std::max<double>(i, u0);
                if (overlap > 0 && total > 0)
                    add(i, overlap / total);
            }
            if (i1 <= i0)
                add(int(std::floor((t + 0.5 - begin) / scale)), 1);
        }
    }
    a.start.push_back(int(a.index.size()));
    return a;
}

// The rows of a JPEG as they come out of the decoder, top first, at a scale of m/8: four bytes a
// pixel (blue, green, red, unused: an RGB32 scan line) or, for a grey JPEG read as grey, one. No
// more than a few rows are ever held. libjpeg reports errors by a jump back into the call that met
// them, which then answers false.
class JpegRows {
public:
    JpegRows() = default;
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;
    ~JpegRows()
    {
        if (created_)
            jpeg_destroy_decompress(&decoder_);
    }

    bool start(const QByteArray& jpeg, int m, bool grey)
    {
        decoder_.err = jpeg_std_error(&error_.manager);
        error_.manager.error_exit = [](j_common_ptr decoder) { std::longjmp(reinterpret_cast<Error*>(decoder->err)->jump, 1); };
        error_.manager.output_message = [](j_common_ptr) {};
        if (setjmp(error_.jump))
            return false;
        jpeg_create_decompress(&decoder_);
        created_ = true;
        jpeg_mem_src(&decoder_, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
        if (jpeg_read_header(&decoder_, TRUE) != JPEG_HEADER_OK)
            return false;
        if (decoder_.num_components == 1)
            decoder_.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
        else if (decoder_.num_components == 3)
            decoder_.out_color_space = JCS_EXT_BGRX;
        else
            return false;
        decoder_.scale_num = static_cast<unsigned int>(m);
        decoder_.scale_denom = 8;
        decoder_.dct_method = JDCT_ISLOW;
        decoder_.do_fancy_upsampling = TRUE;
        jpeg_start_decompress(&decoder_);
        return true;
    }
    QSize imageSize() const { return QSize(int(decoder_.image_width), int(decoder_.image_height)); }
    QSize size() const { return QSize(int(decoder_.output_width), int(decoder_.output_height)); }
    int bytesPerPixel() const { return decoder_.output_components == 1 ? 1 : 4; }
    // The next row into `row` (size().width() × bytesPerPixel() bytes).
    bool next(uchar* row)
    {
        if (setjmp(error_.jump))
            return false;
        JSAMPROW rows[1] = {row};
        return jpeg_read_scanlines(&decoder_, rows, 1) == 1;
    }

private:
    struct Error {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };
    jpeg_decompress_struct decoder_{};
    Error error_{};
    bool created_ = false;
};

} // namespace

std::optional<ScanImage> scanImage(QPDF& pdf, int index)
{
    try {
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        if (index < 0 || size_t(index) >= pages.size())
            return std::nullopt;
        QPDFPageObjectHelper page = pages[size_t(index)];
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        if (rotate.isInteger() ? rotate.getIntValue() % 360 != 0 : !rotate.isNull())
            return std::nullopt;
        if (!page.getObjectHandle().getKey("/UserUnit").isNull())
            return std::nullopt;
        const std::optional<QRectF> media = rectangle(page.getAttribute("/MediaBox", false));
        if (!media)
            return std::nullopt;
        QPDFObjectHandle cropObject = page.getAttribute("/CropBox", false);
        const std::optional<QRectF> crop = cropObject.isNull() ? media : rectangle(cropObject);
        if (!crop)
            return std::nullopt;
        const QRectF box = crop->intersected(*media);
        if (box.width() < 1 || box.height() < 1)
            return std::nullopt;
        // Annotations draw over the content.
        QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
        if (annotations.isArray() && annotations.getArrayNItems() > 0)
            return std::nullopt;

        Collector collector;
        page.parseContents(&collector);
        if (collector.tooMany)
            return std::nullopt;
        Reader reader;
        reader.run(collector.operations, page.getAttribute("/Resources", false), QTransform(), box, 0);
        if (reader.failed || !reader.found)
            return std::nullopt;

        ScanImage out;
        int width = 0, height = 0;
        const std::optional<bool> grey = plainJpeg(reader.found->image.getDict(), width, height);
        if (!grey)
            return std::nullopt;
        out.pixels = QSize(width, height);
        out.points = box.size();
        out.grey = *grey;
        const auto unit = [&](const QRectF& r) {
            return QRectF((r.left() - box.left()) / box.width(), (box.bottom() - r.bottom()) / box.height(),
                          r.width() / box.width(), r.height() / box.height());
        };
        out.placed = unit(reader.found->placed);
        out.shown = unit(reader.found->shown.intersected(box));
        if (out.shown.isEmpty() || !(out.placed.width() > 0) || !(out.placed.height() > 0))
            return std::nullopt;
        const std::shared_ptr<Buffer> raw = reader.found->image.getRawStreamData();
        if (!raw || raw->getSize() == 0 || raw->getSize() > size_t(256) * 1024 * 1024)
            return std::nullopt;
        out.jpeg = QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize()));
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QImage drawScanImage(const ScanImage& scan, QSize pixels, QRect part, bool grey)
{
    if (pixels.isEmpty() || part.isEmpty() || !QRect(QPoint(0, 0), pixels).contains(part))
        return {};
    QImage out(part.size(), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (out.isNull())
        return {};
    out.fill(grey ? 255u : 0xFFFFFFFFu);

    const double W = pixels.width(), H = pixels.height();
    const double x0 = scan.placed.left() * W, x1 = scan.placed.right() * W;
    const double y0 = scan.placed.top() * H, y1 = scan.placed.bottom() * H;

    // The smallest of the JPEG scales 1/8, 1/4 and 1/2 at which the decoded image is exactly that
    // part of the image and still at least the drawn size; else the whole image. Decoding smaller
    // is quicker, and every part of one drawing decodes the same pixels.
    int m = 8;
    for (const int candidate : {1, 2, 4}) {
        const int w = scan.pixels.width() * candidate, h = scan.pixels.height() * candidate;
        if (w % 8 == 0 && h % 8 == 0 && w / 8 >= x1 - x0 && h / 8 >= y1 - y0) {
            m = candidate;
            break;
        }
    }
    const QSize decodedSize(scan.pixels.width() * m / 8, scan.pixels.height() * m / 8);
    const Axis across = axis(x0, x1, scan.shown.left() * W, scan.shown.right() * W, part.left(), part.right() + 1,
                             decodedSize.width());
    const Axis down = axis(y0, y1, scan.shown.top() * H, scan.shown.bottom() * H, part.top(), part.bottom() + 1,
                           decodedSize.height());
    if (across.end <= across.first || down.end <= down.first)
        return out;

    JpegRows decoder;
    if (!decoder.start(scan.jpeg, m, grey) || decoder.imageSize() != scan.pixels || decoder.size() != decodedSize)
        return {};
    const int channels = grey ? 1 : 3;
    const int width = across.end - across.first;
    const int sourceBytes = decoder.bytesPerPixel();
    std::vector<uchar> decodedRow(size_t(decodedSize.width()) * size_t(sourceBytes));
    std::vector<bool> needed(size_t(decodedSize.height()), false);
    for (const int i : down.index)
        needed[size_t(i)] = true;
    int nextRow = 0;
    // Rows of the image resampled across, made once each as the output rows need them.
    std::map<int, std::vector<float>> rows;
    const auto resampled = [&](const uchar* source, bool greyRow) {
        std::vector<float> line(size_t(width) * size_t(channels));
        const int* start = across.start.data();
        const int* index = across.index.data();
        const float* weight = across.weight.data();
        // The sums stay in registers: one loop per kind of row.
        if (greyRow) {
            for (int t = 0; t < width; ++t) {
                float sum = 0;
                for (int k = start[t]; k < start[t + 1]; ++k)
                    sum += weight[k] * source[index[k]];
                line[size_t(t) * size_t(channels)] = sum;
            }
        } else {
            const QRgb* colour = reinterpret_cast<const QRgb*>(source);
            for (int t = 0; t < width; ++t) {
                float red = 0, green = 0, blue = 0;
                for (int k = start[t]; k < start[t + 1]; ++k) {
                    const float w = weight[k];
                    const QRgb p = colour[index[k]];
                    red += w * float(qRed(p));
                    green += w * float(qGreen(p));
                    blue += w * float(qBlue(p));
                }
                line[size_t(t) * size_t(channels)] = red;
                if (channels == 3) {
                    line[size_t(t) * 3 + 1] = green;
                    line[size_t(t) * 3 + 2] = blue;
                }
            }
        }
        return line;
    };
    // Decodes up to row `i`, keeping the rows some output row takes.
    const auto decodeThrough = [&](int i) {
        while (nextRow <= i) {
            if (!decoder.next(decodedRow.data()))
                return false;
            if (needed[size_t(nextRow)]) {
                if (grey && sourceBytes == 4) {
                    // Made grey as a page image is: QImage's conversion of the RGB32 row.
                    const QImage colour(decodedRow.data(), decodedSize.width(), 1, QImage::Format_RGB32);
                    const QImage row = colour.convertToFormat(QImage::Format_Grayscale8);
                    rows.emplace(nextRow, resampled(row.constScanLine(0), true));
                } else {
                    rows.emplace(nextRow, resampled(decodedRow.data(), grey));
                }
            }
            ++nextRow;
        }
        return true;
    };
    // Rounds half away from zero, as std::lround does, without its library call per channel.
    const auto byte = [](float v) -> uchar {
        if (!(v > 0.0f))
            return 0;
        if (v >= 255.0f)
            return 255;
        const int whole = int(v);
        return uchar(whole + (v - float(whole) >= 0.5f ? 1 : 0));
    };
    for (int r = down.first; r < down.end; ++r) {
        const int k0 = down.start[size_t(r - down.first)], k1 = down.start[size_t(r - down.first) + 1];
        // Rows above the lowest one this output row needs are done with.
        rows.erase(rows.begin(), rows.lower_bound(down.index[size_t(k0)]));
        if (!decodeThrough(down.index[size_t(k1 - 1)]))
            return {};
        uchar* target = out.scanLine(r - part.top()) + (across.first - part.left()) * (grey ? 1 : 4);
        std::vector<float> sum(size_t(width) * size_t(channels), 0.0f);
        for (int k = k0; k < k1; ++k) {
            const std::vector<float>& line = rows.at(down.index[size_t(k)]);
            const float w = down.weight[size_t(k)];
            for (size_t j = 0; j < sum.size(); ++j)
                sum[j] += w * line[j];
        }
        if (grey) {
            for (int t = 0; t < width; ++t)
                target[t] = byte(sum[size_t(t)]);
        } else {
            QRgb* pixelsOut = reinterpret_cast<QRgb*>(target);
            for (int t = 0; t < width; ++t)
                pixelsOut[t] = qRgb(byte(sum[size_t(t) * 3]), byte(sum[size_t(t) * 3 + 1]), byte(sum[size_t(t) * 3 + 2]));
        }
    }
    return out;
}

} // namespace zv::pdf
