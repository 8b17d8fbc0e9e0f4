-- A profile's real name and phone number are its owner's alone. Signed-in users read every other
-- column of every profile (the e-mail address among them: the co-worker and member pickers and the
-- user search show it); the owner reads the two through public.own_profile, one row at most.

revoke select on table public.users from authenticated;
grant select (id, email, user_name, has_avatar, avatar_url, has_message_lock, has_openai_key, has_anthropic_key,
  has_gemini_key, has_grok_key, has_openrouter_key, is_online, has_google_calendar_enabled, has_buy_me_a_coffee,
  buy_me_a_coffee_name) on table public.users to authenticated;

-- Runs with its owner's rights, so the caller's column rights do not apply: the row filter is the rule.
create view public.own_profile with (security_barrier = true) as
  select id, real_name, phone_number from public.users where id = auth.uid();

revoke all on table public.own_profile from public, anon, authenticated;
grant select on table public.own_profile to authenticated, service_role;
