require "json"

module Elvent
  class Draft
    attr_reader :channel_id, :text

    KEY_PREFIX = "elvent_draft_".freeze

    def initialize(channel_id, text = "")
      @channel_id = channel_id
      @text = text.strip
    end

    def key(parent_id = nil)
      parent_id ? "#{KEY_PREFIX}#{channel_id}_#{parent_id}" : "#{KEY_PREFIX}#{channel_id}"
    end

    def empty?
      text.empty?
    end

    def to_json(*args)
      { channel_id: channel_id, text: text }.to_json(*args)
    end
  end
end

drafts = %w[c1 c2].map { |id| Elvent::Draft.new(id, "  bonjour ") }
puts drafts.reject(&:empty?).map(&:key).inspect
