/*
 * Exercises a fixed-capacity ring that overwrites its oldest item once full; exit code 0 means the
 * size stayed capped.
 */
#include <algorithm>
#include <string>
#include <vector>

namespace elvent {

template <typename T>
class RingBuffer
{
public:
    explicit RingBuffer(std::size_t capacity) : m_items(capacity) {}

    void push(T value)
    {
        m_items[m_next] = std::move(value);
        // With capacity 3 the slots run 0, 1, 2, 0, so "quatre" replaces "un".
        m_next = (m_next + 1) % m_items.size();
        m_size = std::min(m_size + 1, m_items.size());
    }

    [[nodiscard]] std::size_t size() const noexcept { return m_size; }

private:
    std::vector<T> m_items;
    std::size_t m_next = 0;
    std::size_t m_size = 0;
};

} // namespace elvent

int main()
{
    elvent::RingBuffer<std::string> buffer(3);
    for (const char *word : {"un", "deux", "trois", "quatre"})
        buffer.push(word);
    return buffer.size() == 3 ? 0 : 1;
}
