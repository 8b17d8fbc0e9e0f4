-- Accounts: public profiles, the owner-only secrets, follows, the user-name check.

-- Support functions of policies and triggers; the REST interface does not expose this schema.
create schema if not exists private;
revoke all on schema private from public;
grant usage on schema private to authenticated, service_role;

-- The seventeen public profile columns.
create table public.users (
  id uuid not null primary key references auth.users (id) on delete cascade,
  email text not null default '',
  user_name text not null unique,
  real_name text default '',
  phone_number text default '',
  has_avatar boolean not null default false,
  avatar_url text default 'undefined',
  has_message_lock boolean not null default false,
  has_openai_key boolean not null default false,
  has_anthropic_key boolean not null default false,
  has_gemini_key boolean not null default false,
  has_grok_key boolean not null default false,
  has_openrouter_key boolean not null default false,
  is_online boolean not null default false,
  has_google_calendar_enabled boolean not null default false,
  has_buy_me_a_coffee boolean not null default false,
  -- one path segment of the donation address
  buy_me_a_coffee_name text default null
    check (buy_me_a_coffee_name is null or buy_me_a_coffee_name ~ '^[A-Za-z0-9_-]+$')
);

-- Readable and writable by the owner only; created with the profile row.
create table public.user_secrets (
  user_id uuid not null primary key references public.users (id) on delete cascade,
  openai_api_key text default 'undefined',
  anthropic_api_key text default 'undefined',
  gemini_api_key text default 'undefined',
  grok_api_key text default 'undefined',
  openrouter_api_key text default 'undefined',
  google_calendar_refresh_token text default null,
  -- the lock code as typed, so "0123" stays "0123"; null while the lock is off
  message_lock_number text default null check (message_lock_number ~ '^[0-9]+$')
);

create table public.user_follows (
  id uuid not null primary key default gen_random_uuid(),
  follower_id uuid not null references auth.users (id) on delete cascade,
  following_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  unique (follower_id, following_id),
  check (follower_id <> following_id)
);
create index user_follows_following_idx on public.user_follows (following_id);

-- Every new profile gets its secrets row.
create function private.create_user_secrets() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  insert into public.user_secrets (user_id) values (new.id) on conflict (user_id) do nothing;
  return new;
end $$;
create trigger users_create_secrets after insert on public.users
  for each row execute function private.create_user_secrets();

-- Sign-up asks this before any account exists; it reveals only the boolean.
create function public.user_name_available(name text) returns boolean
language sql stable security definer set search_path = '' as $$
  select not exists (select 1 from public.users u where u.user_name = user_name_available.name)
$$;

alter table public.users enable row level security;
alter table public.user_secrets enable row level security;
alter table public.user_follows enable row level security;

create policy users_read on public.users for select to authenticated using (true);
create policy users_insert on public.users for insert to authenticated with check (id = auth.uid());
create policy users_update on public.users for update to authenticated
  using (id = auth.uid()) with check (id = auth.uid());

create policy user_secrets_read on public.user_secrets for select to authenticated using (user_id = auth.uid());
create policy user_secrets_update on public.user_secrets for update to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());

create policy user_follows_read on public.user_follows for select to authenticated
  using (follower_id = auth.uid() or following_id = auth.uid());
create policy user_follows_insert on public.user_follows for insert to authenticated
  with check (follower_id = auth.uid());
create policy user_follows_delete on public.user_follows for delete to authenticated
  using (follower_id = auth.uid());

revoke all on table public.users, public.user_secrets, public.user_follows from public, anon, authenticated;
grant select, insert on table public.users to authenticated;
grant update (email, user_name, real_name, phone_number, has_avatar, avatar_url, has_message_lock,
  has_openai_key, has_anthropic_key, has_gemini_key, has_grok_key, has_openrouter_key, is_online,
  has_google_calendar_enabled, has_buy_me_a_coffee, buy_me_a_coffee_name) on table public.users to authenticated;
grant select on table public.user_secrets to authenticated;
grant update (openai_api_key, anthropic_api_key, gemini_api_key, grok_api_key, openrouter_api_key,
  google_calendar_refresh_token, message_lock_number) on table public.user_secrets to authenticated;
grant select, insert, delete on table public.user_follows to authenticated;
grant all on table public.users, public.user_secrets, public.user_follows to service_role;

revoke all on function private.create_user_secrets() from public, anon, authenticated;
revoke all on function public.user_name_available(text) from public, anon, authenticated;
grant execute on function public.user_name_available(text) to anon, authenticated, service_role;
